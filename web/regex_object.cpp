#include "web/regex_object.h"

#include <re2/re2.h>

#include "web/codec.h"
#include "web/text.h"

namespace velmora::web {
namespace {

constexpr std::string_view kQuotePlaceholder = "#引号";

RE2::Options EngineOptions(bool caseSensitive) {
    RE2::Options options;
    options.set_case_sensitive(caseSensitive);
    options.set_log_errors(false);
    // Room for the lazy DFA on large pages, so it rarely falls back to the slower NFA.
    options.set_max_mem(int64_t{32} << 20);
    return options;
}

// The literal text every match must begin with, when the pattern makes that
// easy to see: a run of plain ASCII characters at its start, in a pattern
// without any alternation.
std::string RequiredPrefix(std::string_view pattern) {
    if (pattern.find('|') != std::string_view::npos) {
        return {};
    }
    constexpr std::string_view kSpecial = "\\^$.|?*+()[]{}";
    std::size_t length = 0;
    while (length < pattern.size()) {
        const auto c = static_cast<unsigned char>(pattern[length]);
        if (c >= 0x80 || kSpecial.find(static_cast<char>(c)) != std::string_view::npos) {
            break;
        }
        ++length;
    }
    // A quantifier after the run applies to its last character only.
    if (length > 0 && length < pattern.size() &&
        std::string_view("?*+{").find(pattern[length]) != std::string_view::npos) {
        --length;
    }
    // Too short a prefix finds too many candidates to pay off.
    return length >= 4 ? std::string(pattern.substr(0, length)) : std::string();
}

// Ignoring case, "k" and "s" also match the Kelvin sign and the long s, which
// an ASCII scan cannot see; a text holding either is left to the engine.
bool AsciiFoldingIsExact(std::string_view prefix, std::string_view subject) {
    const bool hasK = prefix.find_first_of("kK") != std::string_view::npos;
    const bool hasS = prefix.find_first_of("sS") != std::string_view::npos;
    return !(hasK && subject.find("\xE2\x84\xAA") != std::string_view::npos) &&
           !(hasS && subject.find("\xC5\xBF") != std::string_view::npos);
}

std::size_t FindPrefix(std::string_view text, std::string_view prefix, std::size_t from,
                       bool caseSensitive) {
    return caseSensitive ? text.find(prefix, from) : FindIgnoringAsciiCase(text, prefix, from);
}

// Calls `onMatch(groups)` for each match from the start of `subject`, resuming
// at the end of the previous match; an empty match moves one character on.
// With a required prefix, each candidate start is found by a plain scan and
// tried anchored, which skips the engine's search for where a match begins.
// The first candidate that fails anchored hands the rest of the text to the
// engine's own search, so a hostile text costs at most one extra pass.
template <typename OnMatch>
void ForEachMatch(const RE2& re, std::string_view subject, bool global, std::string_view prefix,
                  bool caseSensitive, OnMatch onMatch) {
    const int groupCount = re.NumberOfCapturingGroups() + 1;
    std::vector<re2::StringPiece> groups(static_cast<std::size_t>(groupCount));
    const re2::StringPiece text(subject.data(), subject.size());
    bool prescan = !prefix.empty();
    std::size_t pos = 0;
    while (pos <= subject.size()) {
        bool matched = false;
        if (prescan) {
            const std::size_t candidate = FindPrefix(subject, prefix, pos, caseSensitive);
            if (candidate == std::string_view::npos) {
                break;
            }
            matched = re.Match(text, candidate, subject.size(), RE2::ANCHOR_START, groups.data(),
                               groupCount);
            if (!matched) {
                prescan = false;
                pos = candidate;
            }
        }
        if (!prescan) {
            matched =
                re.Match(text, pos, subject.size(), RE2::UNANCHORED, groups.data(), groupCount);
        }
        if (!matched) {
            break;
        }
        onMatch(groups);
        if (!global) {
            break;
        }
        const std::size_t end =
            static_cast<std::size_t>(groups[0].data() - subject.data()) + groups[0].size();
        if (groups[0].empty()) {
            if (end >= subject.size()) {
                break;
            }
            const std::size_t step = Utf8SequenceLength(subject, end);
            pos = end + (step == 0 ? 1 : step);
        } else {
            pos = end;
        }
    }
}

}  // namespace

bool RegexObject::Execute(std::string_view pattern, std::string_view subject, bool caseSensitive,
                          bool multiline, bool global, bool quotePlaceholder) {
    engine_.reset();
    spans_.clear();
    groups_ = 0;
    matchCount_ = 0;
    pattern_ =
        quotePlaceholder ? ReplaceText(pattern, kQuotePlaceholder, "\"") : std::string(pattern);
    // RE2 matches valid UTF-8 only: broken bytes would stop "[\s\S]" from crossing them.
    if (IsValidUtf8(subject)) {
        subject_.assign(subject);  // reuses the buffer of the previous page
    } else {
        subject_ = SanitizeUtf8(subject);
    }

    std::string effective = multiline ? "(?m)" + pattern_ : pattern_;
    // A walk runs one pattern over page after page: compile it once. The
    // compiled engine is immutable, so copies may go on sharing it.
    if (!compiled_ || compiledPattern_ != effective || compiledCaseSensitive_ != caseSensitive) {
        compiled_ = std::make_shared<const RE2>(effective, EngineOptions(caseSensitive));
        compiledPattern_ = std::move(effective);
        compiledCaseSensitive_ = caseSensitive;
        compiledPrefix_ = RequiredPrefix(pattern_);
    }
    if (!compiled_->ok()) {
        return false;
    }
    engine_ = compiled_;
    groups_ = static_cast<std::size_t>(engine_->NumberOfCapturingGroups());
    std::string_view prefix = compiledPrefix_;
    if (!caseSensitive && !AsciiFoldingIsExact(prefix, subject_)) {
        prefix = {};
    }
    ForEachMatch(*engine_, subject_, global, prefix, caseSensitive,
                 [&](const std::vector<re2::StringPiece>& groups) {
                     for (const auto& group : groups) {
                         Span span;
                         if (group.data() != nullptr) {
                             span.begin = static_cast<std::size_t>(group.data() - subject_.data());
                             span.length = group.size();
                             span.matched = true;
                         }
                         spans_.push_back(span);
                     }
                     ++matchCount_;
                 });
    return true;
}

const RegexObject::Span* RegexObject::SpanAt(int i, int j) const {
    if (i < 1 || static_cast<std::size_t>(i) > matchCount_ || j < 0 ||
        static_cast<std::size_t>(j) > groups_) {
        return nullptr;
    }
    const Span& span =
        spans_[(static_cast<std::size_t>(i) - 1) * (groups_ + 1) + static_cast<std::size_t>(j)];
    return span.matched ? &span : nullptr;
}

std::string RegexObject::MatchText(int i) const {
    const Span* span = SpanAt(i, 0);
    return span ? subject_.substr(span->begin, span->length) : std::string();
}

std::string RegexObject::SubMatchText(int i, int j) const {
    if (j < 1) {
        return {};
    }
    const Span* span = SpanAt(i, j);
    return span ? subject_.substr(span->begin, span->length) : std::string();
}

int RegexObject::SubMatchCount() const {
    return matchCount_ == 0 ? 0 : static_cast<int>(groups_);
}

std::string RegexObject::Replace(std::string_view replacement) const {
    if (!engine_) {
        return {};
    }
    std::string out;
    out.reserve(subject_.size());
    std::size_t copied = 0;
    for (std::size_t m = 0; m < matchCount_; ++m) {
        const Span& whole = spans_[m * (groups_ + 1)];
        out.append(subject_, copied, whole.begin - copied);
        out.append(replacement);
        copied = whole.begin + whole.length;
    }
    out.append(subject_, copied, std::string::npos);
    return out;
}

// Does by hand what the pattern "<.*?>|</.*?>" does: the leftmost "<" with a
// ">" after it before any line feed starts a tag, which ends at the nearest
// such ">". The text is valid UTF-8 by then, so these ASCII bytes are never
// part of another character.
std::string StripTags(std::string_view text) {
    std::string subject = SanitizeUtf8(text);
    std::size_t open = subject.find('<');
    // Most titles and links carry no markup at all.
    if (open == std::string::npos) {
        return subject;
    }
    std::string out;
    out.reserve(subject.size());
    std::size_t copied = 0;
    // The nearest ">" and line feed after some earlier "<": still the nearest
    // after `open` while they lie beyond it, so each byte is scanned once even
    // on a line of many "<" and no ">".
    std::size_t close = 0;
    std::size_t lineFeed = 0;
    while (open != std::string::npos) {
        if (close <= open) {
            close = subject.find('>', open + 1);
        }
        if (lineFeed <= open) {
            lineFeed = subject.find('\n', open + 1);
        }
        if (close < lineFeed) {  // npos for a missing line feed lies past any ">"
            out.append(subject, copied, open - copied);
            copied = close + 1;
            open = subject.find('<', copied);
        } else {
            open = subject.find('<', open + 1);
        }
    }
    out.append(subject, copied, std::string::npos);
    return out;
}

}  // namespace velmora::web
