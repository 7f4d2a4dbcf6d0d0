// Runs one regular expression over one text and hands out the matches and
// their groups by 1-based number. Linear-time engine: no page can make a
// pattern run away.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace re2 {
class RE2;
}

namespace velmora::web {

class RegexObject {
  public:
    RegexObject() = default;

    // Runs `pattern` over `subject`. Case is ignored unless `caseSensitive`;
    // `multiline` lets ^ and $ match at line breaks; `global` collects every
    // match instead of the first; `quotePlaceholder` turns each "#引号" in the
    // pattern into a double quote. "." never matches a line feed. Returns false
    // (and holds no match) when the pattern is rejected.
    bool Execute(std::string_view pattern, std::string_view subject, bool caseSensitive = false,
                 bool multiline = true, bool global = true, bool quotePlaceholder = false);

    // The pattern of the last Execute, placeholders already replaced.
    const std::string& GetPattern() const { return pattern_; }

    // The subject of the last Execute with its matches replaced by `replacement`.
    std::string Replace(std::string_view replacement) const;

    int MatchCount() const { return static_cast<int>(matchCount_); }
    // Match i and group j of match i, both from 1; empty when out of range or
    // when the group took no part in the match.
    std::string MatchText(int i) const;
    std::string SubMatchText(int i, int j) const;
    // Capture groups of the pattern, when there is at least one match.
    int SubMatchCount() const;

  private:
    struct Span {
        std::size_t begin = 0;
        std::size_t length = 0;
        bool matched = false;
    };
    const Span* SpanAt(int i, int j) const;

    std::shared_ptr<const re2::RE2> engine_;  // shared by copies, like the match list
    // The last pattern compiled, kept for the next Execute with the same one.
    std::shared_ptr<const re2::RE2> compiled_;
    std::string compiledPattern_;
    bool compiledCaseSensitive_ = false;
    std::string compiledPrefix_;
    std::string pattern_;
    std::string subject_;
    std::size_t groups_ = 0;
    std::size_t matchCount_ = 0;
    std::vector<Span> spans_;  // (groups_ + 1) spans per match, the whole match first
};

// The text with every tag removed: "<" up to the nearest ">" on the same line.
// A "<" without a ">" on its line, and a tag spanning a line feed, stay.
std::string StripTags(std::string_view text);

}  // namespace velmora::web
