/*
 * Reads JSON-like service replies without a full parser. ReplyObjects scans the text once, keeping
 * an explicit stack of open containers, decoding strings with ReadString and collecting each
 * object's named scalars. It hands back every object as it closes. ReadSuggestionObjects and
 * ReadRelatedWords then pick entries out of those flat member lists by lower-cased name, and
 * OneLine makes each chosen word one line of valid text. RelatedWordsAddress builds the request
 * whose reply ReadRelatedWords reads; no state is shared between calls.
 */
#include "titles/service_replies.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>

#include "web/codec.h"
#include "web/escape.h"

namespace velmora::titles {
namespace {

// Deeper than any reply of these services; past it the reply is no list of
// words and reading stops there.
constexpr std::size_t kMaxDepth = 256;

// Reads the four hex digits at `at` as one UTF-16 code unit, so "00e9" gives 0xE9. Fewer than four
// characters left, or any non-hex character, gives nothing, so the caller can fall back.
std::optional<uint32_t> HexQuad(std::string_view text, std::size_t at) {
    if (at + 4 > text.size()) {
        return std::nullopt;
    }
    uint32_t value = 0;
    for (std::size_t i = at; i < at + 4; ++i) {
        const char c = text[i];
        value <<= 4;
        if (c >= '0' && c <= '9') {
            value |= static_cast<uint32_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            value |= static_cast<uint32_t>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            value |= static_cast<uint32_t>(c - 'A' + 10);
        } else {
            return std::nullopt;
        }
    }
    return value;
}

// Written in place of a lone or unpaired UTF-16 surrogate, which has no UTF-8 form of its own.
constexpr uint32_t kReplacement = 0xFFFD;

// Reads the string whose opening quote is at `at`; leaves `at` after its
// closing quote. False for a string the reply cuts off.
bool ReadString(std::string_view text, std::size_t& at, std::string& out) {
    out.clear();
    // Starts past the opening quote; `at` moves only on success, so a cut-off string leaves it on
    // the quote.
    std::size_t i = at + 1;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"') {
            at = i + 1;
            return true;
        }
        if (c != '\\') {
            out += c;
            ++i;
            continue;
        }
        // A backslash as the reply's last byte is a cut-off escape, so the string counts as
        // unfinished.
        if (i + 1 >= text.size()) {
            return false;
        }
        const char escaped = text[i + 1];
        i += 2;
        switch (escaped) {
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                const auto high = HexQuad(text, i);
                if (!high) {
                    out += '?';
                    break;
                }
                i += 4;
                uint32_t code = *high;
                if (code >= 0xD800 && code <= 0xDBFF) {
                    const auto low = i + 1 < text.size() && text[i] == '\\' && text[i + 1] == 'u'
                                         ? HexQuad(text, i + 2)
                                         : std::nullopt;
                    if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
                        code = 0x10000 + ((code - 0xD800) << 10) + (*low - 0xDC00);
                        i += 6;
                    } else {
                        code = kReplacement;
                    }
                } else if (code >= 0xDC00 && code <= 0xDFFF) {
                    code = kReplacement;
                }
                web::AppendUtf8(out, code);
                break;
            }
            default:  // \" \\ \/ and anything a lenient writer escaped
                out += escaped;
                break;
        }
    }
    return false;
}

// Starts a number or a bare literal such as true, false or null; letters also let unquoted words
// through as values.
bool IsScalarStart(char c) {
    return c == '-' || c == '+' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
           (c >= 'A' && c <= 'Z');
}

bool IsScalarPart(char c) {
    return IsScalarStart(c) || c == '.';
}

std::string Lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// One open container on the scan's stack. `members` fills only for objects, and `name` holds the
// pending member name until its value arrives.
struct Frame {
    bool object = false;
    bool haveName = false;  // a member's name was read, its value not yet
    std::string name;
    ReplyObject members;
};

// A value read inside the innermost container: a member when it is an object
// whose member name came before.
void TakeValue(std::vector<Frame>& stack, std::string value) {
    // Values in arrays, at top level, or with no name before them are dropped; only named scalars
    // become members.
    if (stack.empty() || !stack.back().object) {
        return;
    }
    Frame& frame = stack.back();
    if (frame.haveName) {
        frame.members.push_back({std::move(frame.name), std::move(value)});
        frame.haveName = false;
    }
}

// Finds the first member of exactly that name. Names are stored lower-cased, so callers pass
// lower-case names.
const std::string* Member(const ReplyObject& object, std::string_view name) {
    const auto it = std::find_if(object.begin(), object.end(),
                                 [&](const ReplyMember& member) { return member.name == name; });
    return it == object.end() ? nullptr : &it->value;
}

// Returns the first name in `names` that is present, so the list's order sets precedence: "qre"
// wins over "amount" in an object holding both.
const std::string* FirstMember(const ReplyObject& object,
                               std::initializer_list<std::string_view> names) {
    for (const std::string_view name : names) {
        if (const std::string* value = Member(object, name)) {
            return value;
        }
    }
    return nullptr;
}

// Fails on an empty text, a sign, a point or an exponent, so "12" passes and "1.5" or "-3" do not.
bool AllDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A word goes on one line of a box, as valid text: control characters (line
// breaks, TABs, an escaped NUL) become spaces, broken bytes the replacement
// character.
std::string OneLine(std::string_view text) {
    // Control bytes are replaced after sanitizing, so escaped NULs and line breaks from ReadString
    // become spaces. The test is on unsigned bytes, so UTF-8 bytes from 0x80 up stay.
    std::string line = web::SanitizeUtf8(text);
    std::replace_if(
        line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }, ' ');
    return line;
}

}  // namespace

// Walks the reply one character at a time. Anything that is not a string, bracket, comma or scalar
// start is skipped, such as colons, whitespace or a callback's parentheses.
std::vector<ReplyObject> ReplyObjects(std::string_view reply) {
    std::vector<ReplyObject> objects;
    std::vector<Frame> stack;
    std::string text;
    std::size_t i = 0;
    while (i < reply.size()) {
        const char c = reply[i];
        if (c == '"') {
            // A string cut off by the end of the reply stops the scan; objects already closed are
            // kept.
            if (!ReadString(reply, i, text)) {
                break;
            }
            // Inside an object with no pending name, a string followed by no colon is dropped: an
            // object's value needs a name first.
            if (!stack.empty() && stack.back().object && !stack.back().haveName) {
                // A name only when a colon follows it.
                std::size_t next = i;
                while (next < reply.size() && (reply[next] == ' ' || reply[next] == '\t' ||
                                               reply[next] == '\r' || reply[next] == '\n')) {
                    ++next;
                }
                if (next < reply.size() && reply[next] == ':') {
                    // Names are stored lower-cased, so "keywordType" is found as "keywordtype"
                    // whatever capitalisation the service uses.
                    stack.back().name = Lower(text);
                    stack.back().haveName = true;
                    i = next + 1;
                }
                continue;
            }
            TakeValue(stack, text);
            continue;
        }
        if (c == '{' || c == '[') {
            // Past kMaxDepth the scan stops and returns what it has read.
            if (stack.size() >= kMaxDepth) {
                break;
            }
            if (!stack.empty()) {
                stack.back().haveName = false;  // a nested value is no scalar member
            }
            stack.push_back(Frame{c == '{', false, {}, {}});
            ++i;
            continue;
        }
        // An object is emitted when it closes, so an inner object comes before the one that wraps
        // it. A closer pops the innermost container whatever its kind, and a closer with nothing
        // open is skipped.
        if (c == '}' || c == ']') {
            if (!stack.empty()) {
                if (stack.back().object) {
                    // Objects still open when the reply ends are never emitted.
                    objects.push_back(std::move(stack.back().members));
                }
                stack.pop_back();
            }
            ++i;
            continue;
        }
        // A comma drops a name whose value never came, such as one whose value was a nested
        // container.
        if (c == ',') {
            if (!stack.empty()) {
                stack.back().haveName = false;
            }
            ++i;
            continue;
        }
        // Takes a run of letters, digits, signs and dots as one scalar, as written, such as 1.5e3
        // or true.
        if (IsScalarStart(c)) {
            const std::size_t start = i;
            while (i < reply.size() && IsScalarPart(reply[i])) {
                ++i;
            }
            TakeValue(stack, std::string(reply.substr(start, i - start)));
            continue;
        }
        ++i;
    }
    return objects;
}

// Keeps reply order. Entries such as {"version":…} lack a word or a count and are skipped.
std::vector<SuggestedWord> ReadSuggestionObjects(std::string_view reply) {
    std::vector<SuggestedWord> words;
    for (const ReplyObject& object : ReplyObjects(reply)) {
        const std::string* count = FirstMember(object, {"qre", "qresult", "amount"});
        const std::string* word = FirstMember(object, {"key", "keyword"});
        // "qre":"120" and "qre":120 both give "120", while a count such as "1.2k" drops the entry.
        if (count == nullptr || word == nullptr || word->empty() || !AllDigits(*count)) {
            continue;
        }
        words.push_back({OneLine(*word), *count});
    }
    return words;
}

std::string RelatedWordsAddress(std::string_view apiHost, std::string_view word) {
    // Today's search page asks this without a signature.
    const std::string body = "{\"keyword\":" + web::JsonString(word) + "}";
    return std::string(apiHost) +
           "/api?functionId=pc_search_relwords&appid=search-pc-java&client=pc&clientVersion=1.0.0"
           "&body=" +
           web::UrlEncode(body, /*keepSafe=*/true, /*utf8=*/true);
}

std::vector<std::string> ReadRelatedWords(std::string_view reply) {
    std::vector<std::string> words;
    for (const ReplyObject& object : ReplyObjects(reply)) {
        // An entry names its kind or its search key; an envelope that merely
        // repeats the query word does neither.
        const std::string* searchKey = Member(object, "searchkey");
        // Skips an object that has neither a searchkey nor a keywordtype member, even when it has
        // a keyword.
        if (searchKey == nullptr && Member(object, "keywordtype") == nullptr) {
            continue;
        }
        const std::string* word = Member(object, "keyword");
        // An empty keyword also falls back to the search key, not only a missing one.
        if (word == nullptr || word->empty()) {
            word = searchKey;
        }
        if (word == nullptr || word->empty()) {
            continue;
        }
        words.push_back(OneLine(*word));
    }
    return words;
}

}  // namespace velmora::titles
