// A forgiving walk over the tags of a page's markup in one linear pass, and
// the text helpers the page readings share: attributes, class tokens,
// character references and white space.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::ranking {

// "Not found", as the scanners below and the readers built on them report it.
inline constexpr std::size_t npos = std::string_view::npos;

struct HtmlTag {
    std::size_t begin = 0;  // at its "<"
    std::size_t end = 0;    // past its ">", or the end of the text for a cut-off tag
    std::string_view name;  // as written; compare with NameIs
    std::string_view attributes;
    bool closing = false;
    bool selfClosing = false;  // written "<x/>", or an element that never has content

    bool NameIs(std::string_view lowerName) const;
    // An opening tag that starts an element with content, whose closing tag follows.
    bool Opens() const { return !closing && !selfClosing; }
};

// Whether a walk hands out comments and declarations as tags without a name,
// for a reader of the text between tags, or passes over them.
enum class Comments { Skip, HandOut };

// Hands out the tags of `text` in order. Comments and declarations (unless
// asked for) and the contents of script and style elements are passed over; a
// "<" that starts no tag is text. Quoted attribute values may hold ">"; one
// whose quote never closes ends at the next ">". Every search that fails is
// remembered, so no text, however broken, makes the walk slower than linear.
class TagScanner {
  public:
    explicit TagScanner(std::string_view text, std::size_t from = 0,
                        Comments comments = Comments::Skip);

    std::optional<HtmlTag> Next();
    // Where the walk stands: past the last tag handed out.
    std::size_t Position() const { return at_; }

  private:
    std::size_t Find(char c, std::size_t from);
    std::size_t FindClosingTag(std::string_view lowerName, std::size_t from);
    std::size_t TagEnd(std::size_t from);

    std::string_view text_;
    std::size_t at_ = 0;
    Comments comments_;
    // For each byte value searched for: from here on it does not occur.
    std::array<std::size_t, 256> absentFrom_{};
};

// The value of attribute `lowerName` in a tag's attribute text, undecoded;
// nothing when the tag does not carry it. Names are compared ignoring case.
std::optional<std::string_view> AttributeValue(std::string_view attributes,
                                               std::string_view lowerName);

// Whether the class attribute lists `token` (ASCII case ignored).
bool HasClassToken(std::string_view attributes, std::string_view token);

// Character references decoded: the common named ones, decimal and hex (the
// codes 128 to 159 read as Windows-1252, as browsers read them). Unknown,
// malformed or unterminated references stay as written.
std::string DecodeEntities(std::string_view text);

// Runs of white space (ASCII and no-break spaces) become one space; none
// is left at either end.
std::string CollapseWhitespace(std::string_view text);

// The number of an item address "item.jd.com/N.html" in a link; empty when
// the link is no direct item address.
std::string SkuOfLink(std::string_view link);

// Whether `text` is a plausible SKU: 1 to 20 decimal digits.
bool IsSkuNumber(std::string_view text);

}  // namespace velmora::ranking
