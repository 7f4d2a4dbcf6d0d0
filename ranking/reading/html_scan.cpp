/*
 * A small HTML reader for result pages. TagScanner walks the text from `from` onward and hands out
 * one tag at a time: its span, its name, and its raw attribute text, all cut from the scanned
 * text, which must outlive the scanner and every tag. Comments and declarations are skipped or
 * handed out, and script, style and textarea content is stepped over whole. AttributeValue and
 * HasClassToken read a tag's raw attributes. DecodeEntities and CollapseWhitespace clean a text
 * run, in that order, and SkuOfLink and IsSkuNumber take a product number from an item link.
 */
#include "ranking/reading/html_scan.h"

#include <cstdint>

#include "web/codec.h"
#include "web/text.h"

namespace velmora::ranking {
namespace {

// Folds ASCII letters only; bytes of a UTF-8 sequence are all 0x80 or above and pass unchanged.
char Fold(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only `a` is folded, so the second argument must already be lower case: ("IMG", "img") matches
// but ("img", "IMG") never does.
bool EqualIgnoringCase(std::string_view a, std::string_view lowerB) {
    if (a.size() != lowerB.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Fold(a[i]) != lowerB[i]) {
            return false;
        }
    }
    return true;
}

bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsNameChar(char c) {
    return IsLetter(c) || (c >= '0' && c <= '9') || c == '-' || c == ':' || c == '_';
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Elements without content: their opening tag is the whole element.
bool IsVoidElement(std::string_view name) {
    for (const std::string_view v : {"img", "br", "input", "meta", "link", "hr", "source", "wbr",
                                     "area", "col", "embed", "param", "track", "base"}) {
        if (EqualIgnoringCase(name, v)) {
            return true;
        }
    }
    return false;
}

// Elements whose content is not markup.
bool IsRawTextElement(std::string_view name) {
    return EqualIgnoringCase(name, "script") || EqualIgnoringCase(name, "style") ||
           EqualIgnoringCase(name, "textarea");
}

// A reference to NUL reads as U+FFFD, as browsers read it.
void AppendReferenced(std::string& out, std::uint32_t code) {
    web::AppendUtf8(out, code == 0 ? 0xFFFD : code);
}

struct NamedReference {
    std::string_view name;
    std::uint32_t code;
};

// The references product titles and notices use; the rest stay as written.
constexpr NamedReference kNamedReferences[] = {
    {"amp", '&'},      {"lt", '<'},        {"gt", '>'},        {"quot", '"'},     {"apos", '\''},
    {"AMP", '&'},      {"LT", '<'},        {"GT", '>'},        {"QUOT", '"'},     {"nbsp", 0xA0},
    {"copy", 0xA9},    {"reg", 0xAE},      {"trade", 0x2122},  {"times", 0xD7},   {"divide", 0xF7},
    {"middot", 0xB7},  {"hellip", 0x2026}, {"mdash", 0x2014},  {"ndash", 0x2013}, {"lsquo", 0x2018},
    {"rsquo", 0x2019}, {"ldquo", 0x201C},  {"rdquo", 0x201D},  {"yen", 0xA5},     {"laquo", 0xAB},
    {"raquo", 0xBB},   {"bull", 0x2022},   {"deg", 0xB0},      {"plusmn", 0xB1},  {"ensp", 0x2002},
    {"emsp", 0x2003},  {"thinsp", 0x2009}, {"euro", 0x20AC},   {"cent", 0xA2},    {"pound", 0xA3},
    {"sect", 0xA7},    {"para", 0xB6},     {"micro", 0xB5},    {"sup2", 0xB2},    {"sup3", 0xB3},
    {"frac14", 0xBC},  {"frac12", 0xBD},   {"frac34", 0xBE},   {"larr", 0x2190},  {"uarr", 0x2191},
    {"rarr", 0x2192},  {"darr", 0x2193},   {"hearts", 0x2665}, {"radic", 0x221A}, {"infin", 0x221E},
};

// Numeric references to 128..159 name no characters; browsers read them as
// Windows-1252 did (0 where that code page has none, which stays as written).
constexpr std::uint32_t kWindows1252[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Decodes the reference at text[at] == '&'; returns the bytes it spans, 0 when it is none.
std::size_t DecodeReference(std::string_view text, std::size_t at, std::string& out) {
    // A reference is short: nothing longer than "&#x10FFFF;" or the longest name.
    const std::size_t limit = std::min(text.size(), at + 12);
    // The semicolon must fall within twelve bytes of the '&'. "&amp" with no semicolon, or "&;",
    // returns 0, and the '&' is copied as written.
    std::size_t semicolon = npos;
    for (std::size_t i = at + 1; i < limit; ++i) {
        if (text[i] == ';') {
            semicolon = i;
            break;
        }
    }
    if (semicolon == npos || semicolon == at + 1) {
        return 0;
    }
    const std::string_view body = text.substr(at + 1, semicolon - at - 1);
    // body[0] exists here because the semicolon lies at least two bytes past the '&'.
    if (body[0] == '#') {
        const bool hex = body.size() > 1 && (body[1] == 'x' || body[1] == 'X');
        const std::string_view digits = body.substr(hex ? 2 : 1);
        if (digits.empty()) {
            return 0;
        }
        std::uint32_t code = 0;
        for (const char c : digits) {
            int value = -1;
            if (c >= '0' && c <= '9') {
                value = c - '0';
            } else if (hex && Fold(c) >= 'a' && Fold(c) <= 'f') {
                value = Fold(c) - 'a' + 10;
            }
            if (value < 0) {
                return 0;
            }
            // The clamp keeps a long digit run from wrapping the 32-bit value back into range.
            // Once the value is past U+10FFFF, each further digit pushes it past again and it is
            // clamped again.
            code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(value);
            if (code > 0x10FFFF) {
                code = 0x110000;  // out of range; stays out of range
            }
        }
        // Example: "&#150;" gives 150 - 128 = 22, and kWindows1252[22] is 0x2013, an en dash.
        // "&#129;" finds a 0 in the table and stays as written.
        if (code >= 0x80 && code < 0xA0) {
            code = kWindows1252[code - 0x80];
            if (code == 0) {
                return 0;
            }
        }
        AppendReferenced(out, code);
        // The span counts the '&' and the ';', so "&#65;" at position at uses semicolon - at + 1 =
        // 5 bytes.
        return semicolon - at + 1;
    }
    // Names compare case-sensitively, which is why the table holds both "amp" and "AMP"; "&Amp;"
    // stays as written.
    for (const NamedReference& reference : kNamedReferences) {
        if (body == reference.name) {
            AppendReferenced(out, reference.code);
            return semicolon - at + 1;
        }
    }
    return 0;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

bool HtmlTag::NameIs(std::string_view lowerName) const {
    return EqualIgnoringCase(name, lowerName);
}

TagScanner::TagScanner(std::string_view text, std::size_t from, Comments comments)
    : text_(text), at_(std::min(from, text.size())), comments_(comments) {
    // npos in every slot: no character is yet known to be absent.
    absentFrom_.fill(npos);
}

std::size_t TagScanner::Find(char c, std::size_t from) {
    // absentFrom_[c] holds the lowest start from which a search for c found nothing. The text
    // never changes, so a search from that point or later must fail too, and it returns at once.
    // This keeps repeated failed searches for '>' or a quote from rescanning the tail each time.
    std::size_t& absent = absentFrom_[static_cast<unsigned char>(c)];
    if (absent != npos && from >= absent) {
        return npos;
    }
    const std::size_t found = text_.find(c, from);
    if (found == npos) {
        // min keeps the lowest such start when a failing search begins earlier than one already
        // recorded.
        absent = absent == npos ? from : std::min(absent, from);
    }
    return found;
}

// The start of "</name" at or after `from`, or npos.
std::size_t TagScanner::FindClosingTag(std::string_view lowerName, std::size_t from) {
    for (std::size_t lt = Find('<', from); lt != npos; lt = Find('<', lt + 1)) {
        // Near the end, substr returns fewer bytes than the name, and the size check in
        // EqualIgnoringCase then fails. lt + 1 < size keeps lt + 2 within the text.
        if (lt + 1 < text_.size() && text_[lt + 1] == '/' &&
            EqualIgnoringCase(text_.substr(lt + 2, lowerName.size()), lowerName)) {
            const std::size_t after = lt + 2 + lowerName.size();
            // The name must end there, so "</scripts" does not close "script".
            if (after >= text_.size() || !IsNameChar(text_[after])) {
                return lt;
            }
        }
    }
    return npos;
}

// Past the ">" that ends the tag whose attributes start at `from`.
std::size_t TagScanner::TagEnd(std::size_t from) {
    std::size_t i = from;
    // Quoted attribute values are jumped over whole, so a '>' inside them does not end the tag. In
    // <a title="a>b">, the tag ends after the last '>'.
    while (i < text_.size()) {
        const char c = text_[i];
        if (c == '>') {
            return i + 1;
        }
        if (c == '=') {
            std::size_t v = i + 1;
            while (v < text_.size() && IsSpace(text_[v])) {
                ++v;
            }
            if (v < text_.size() && (text_[v] == '"' || text_[v] == '\'')) {
                const std::size_t close = Find(text_[v], v + 1);
                if (close == npos) {
                    break;  // a quote that never closes: the next ">" ends the tag
                }
                i = close + 1;
                continue;
            }
            i = v;
            continue;
        }
        ++i;
    }
    // Reached only through the unclosed-quote break or the end of text; the first '>' after the
    // name then ends the tag.
    const std::size_t gt = Find('>', from);
    return gt == npos ? text_.size() : gt + 1;
}

std::optional<HtmlTag> TagScanner::Next() {
    while (true) {
        const std::size_t lt = Find('<', at_);
        // A '<' that is the last byte cannot begin a tag, so the scan ends.
        if (lt == npos || lt + 1 >= text_.size()) {
            at_ = text_.size();
            return std::nullopt;
        }
        const char next = text_[lt + 1];
        if (next == '!' || next == '?') {
            // A "<!--" comment runs to its "-->", or to the end of the text when it has none. Any
            // other "<!" or "<?" runs to the next '>'.
            if (text_.substr(lt, 4) == "<!--") {
                const std::size_t close = text_.find("-->", lt + 4);
                at_ = close == npos ? text_.size() : close + 3;
            } else {
                const std::size_t gt = Find('>', lt + 2);
                at_ = gt == npos ? text_.size() : gt + 1;
            }
            if (comments_ == Comments::HandOut) {
                // A handed-out comment is an HtmlTag with an empty name, marked self-closing,
                // spanning the whole comment.
                HtmlTag comment;
                comment.begin = lt;
                comment.end = at_;
                comment.selfClosing = true;
                return comment;
            }
            continue;
        }
        const bool closing = next == '/';
        const std::size_t nameStart = lt + (closing ? 2 : 1);
        // A '<' not followed by a letter, as in "a < b" or "</ >", is text. The scan resumes one
        // byte later.
        if (nameStart >= text_.size() || !IsLetter(text_[nameStart])) {
            at_ = lt + 1;  // a "<" in text
            continue;
        }
        std::size_t nameEnd = nameStart;
        while (nameEnd < text_.size() && IsNameChar(text_[nameEnd])) {
            ++nameEnd;
        }
        HtmlTag tag;
        tag.begin = lt;
        tag.closing = closing;
        tag.name = text_.substr(nameStart, nameEnd - nameStart);
        if (closing) {
            // A closing tag is taken to end at the first '>', without looking at quotes.
            const std::size_t gt = Find('>', nameEnd);
            tag.end = gt == npos ? text_.size() : gt + 1;
        } else {
            tag.end = TagEnd(nameEnd);
        }
        // The attribute text leaves out the final '>'. An unterminated tag keeps its attributes up
        // to the end of the text.
        const std::size_t attributesEnd =
            tag.end > nameEnd && tag.end <= text_.size() && text_[tag.end - 1] == '>' ? tag.end - 1
                                                                                      : tag.end;
        tag.attributes = text_.substr(nameEnd, attributesEnd - nameEnd);
        if (!closing) {
            // A trailing '/' marks a tag self-closing even on a non-void element (<div/>). It does
            // the same for an unquoted value ending in '/' (href=/a/).
            tag.selfClosing = IsVoidElement(tag.name) ||
                              (!tag.attributes.empty() && tag.attributes.back() == '/');
        }
        at_ = tag.end;
        if (!closing && IsRawTextElement(tag.name) && !tag.selfClosing) {
            // The content is script or style text; the walk resumes at its closing tag.
            std::string lower(tag.name);
            for (char& c : lower) {
                c = Fold(c);
            }
            // at_ stops at the closing tag itself, so the next call returns "</script>" as a
            // closing tag. Markup inside the script is never read as tags, and an unclosed script
            // takes the rest of the text.
            const std::size_t close = FindClosingTag(lower, at_);
            at_ = close == npos ? text_.size() : close;
        }
        return tag;
    }
}

// The first attribute of that name wins. An attribute written without '=' returns an empty value
// rather than nullopt, so presence and absence stay distinct.
std::optional<std::string_view> AttributeValue(std::string_view attributes,
                                               std::string_view lowerName) {
    std::size_t i = 0;
    const std::size_t n = attributes.size();
    while (i < n) {
        while (i < n && (IsSpace(attributes[i]) || attributes[i] == '/')) {
            ++i;
        }
        const std::size_t nameStart = i;
        while (i < n && !IsSpace(attributes[i]) && attributes[i] != '=' && attributes[i] != '/') {
            ++i;
        }
        const std::string_view name = attributes.substr(nameStart, i - nameStart);
        std::size_t j = i;
        while (j < n && IsSpace(attributes[j])) {
            ++j;
        }
        std::string_view value;
        if (j < n && attributes[j] == '=') {
            ++j;
            while (j < n && IsSpace(attributes[j])) {
                ++j;
            }
            if (j < n && (attributes[j] == '"' || attributes[j] == '\'')) {
                // An unclosed quote makes the value run to the end of the attribute text.
                const std::size_t close = attributes.find(attributes[j], j + 1);
                const std::size_t end = close == npos ? n : close;
                value = attributes.substr(j + 1, end - j - 1);
                j = close == npos ? n : close + 1;
            } else {
                const std::size_t start = j;
                // An unquoted value ends only at whitespace, so slashes inside it are kept.
                while (j < n && !IsSpace(attributes[j])) {
                    ++j;
                }
                value = attributes.substr(start, j - start);
            }
            i = j;
        }
        if (!name.empty() && EqualIgnoringCase(name, lowerName)) {
            return value;
        }
        if (name.empty() && i < n) {
            ++i;  // a stray "=" or quote
        }
    }
    return std::nullopt;
}

bool HasClassToken(std::string_view attributes, std::string_view token) {
    const auto classes = AttributeValue(attributes, "class");
    if (!classes) {
        return false;
    }
    std::size_t i = 0;
    // Tokens are whitespace-separated and must match whole, ignoring case: "Title" matches
    // "title", "subtitle" does not.
    while (i < classes->size()) {
        while (i < classes->size() && IsSpace((*classes)[i])) {
            ++i;
        }
        const std::size_t start = i;
        while (i < classes->size() && !IsSpace((*classes)[i])) {
            ++i;
        }
        if (i > start && EqualIgnoringCase(classes->substr(start, i - start), token)) {
            return true;
        }
    }
    return false;
}

std::string DecodeEntities(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '&') {
            if (const std::size_t used = DecodeReference(text, i, out); used > 0) {
                i += used;
                continue;
            }
        }
        // A '&' that starts no decodable reference is copied as is, so "AT&T" survives.
        out += text[i++];
    }
    return out;
}

std::string CollapseWhitespace(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool pendingSpace = false;
    for (std::size_t i = 0; i < text.size();) {
        // DecodeEntities turns "&nbsp;" into the UTF-8 pair C2 A0, which is why that pair counts
        // as whitespace here.
        const bool noBreakSpace = text.substr(i, 2) == "\xC2\xA0";
        if (IsSpace(text[i]) || noBreakSpace) {
            pendingSpace = true;
            i += noBreakSpace ? 2 : 1;
            continue;
        }
        // Leading and trailing runs are dropped, inner runs become one space: "  a\xC2\xA0 b "
        // gives "a b".
        if (pendingSpace && !out.empty()) {
            out += ' ';
        }
        pendingSpace = false;
        out += text[i++];
    }
    return out;
}

std::string SkuOfLink(std::string_view link) {
    constexpr std::string_view kItemHost = "item.jd.com/";
    const std::size_t at = web::FindIgnoringAsciiCase(link, kItemHost);
    if (at == npos) {
        return {};
    }
    // The host must be the item host itself, not a longer name that ends like it.
    if (at > 0 && link[at - 1] != '/') {
        return {};
    }
    std::size_t end = at + kItemHost.size();
    while (end < link.size() && IsDigit(link[end])) {
        ++end;
    }
    const std::string_view digits = link.substr(at + kItemHost.size(), end - at - kItemHost.size());
    // The digits must be followed at once by ".html", in any case. "…/123.html?x" gives "123";
    // "…/123" or "…/123a.html" gives an empty string.
    if (!IsSkuNumber(digits) || web::FindIgnoringAsciiCase(link.substr(end, 5), ".html") != 0) {
        return {};
    }
    return std::string(digits);
}

bool IsSkuNumber(std::string_view text) {
    // 1 to 20 ASCII digits; an empty run or a longer one is refused.
    if (text.empty() || text.size() > 20) {
        return false;
    }
    for (const char c : text) {
        if (!IsDigit(c)) {
            return false;
        }
    }
    return true;
}

}  // namespace velmora::ranking
