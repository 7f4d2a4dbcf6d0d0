/*
 * Turns JSON text into Json values and writes them back as compact text. A recursive-descent
 * Parser keeps a view of the text and a cursor that each rule moves forward. Any error becomes
 * nullopt, which every caller passes up, so one bad byte fails the whole document. The accessors
 * on Json never fail: when the kind asked for does not match, they return the caller's fallback or
 * one of the shared empty values below. That lets lookups like doc["a"][0].String() be chained
 * without checks.
 */
#include "web/json.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "web/codec.h"
#include "web/escape.h"

namespace velmora::web {
namespace {

// Far deeper than any message the browser sends; a page's own values come as
// strings, so only a broken message nests further.
constexpr int kMaxDepth = 256;

// Returned by reference for misses, so they must live as long as the program and are never
// changed.
const Json kNull;
const std::string kNoString;
const Json::Array kNoItems;
const Json::Object kNoMembers;

// Each rule starts with at_ on its first character and leaves it just past what it read. After a
// failure at_ is left wherever it stopped, and nothing reads it again.
class Parser {
  public:
    explicit Parser(std::string_view text) : text_(text) {}

    // The whole text must be one value plus blanks: "1 2" fails, because at_ stops after the 1.
    std::optional<Json> Document() {
        std::optional<Json> value = Value(0);
        SkipBlanks();
        if (!value || at_ != text_.size()) {
            return std::nullopt;
        }
        return value;
    }

  private:
    void SkipBlanks() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' ||
                                      text_[at_] == '\n' || text_[at_] == '\r')) {
            ++at_;
        }
    }

    // substr clamps at the end of the text, so a cut-off "tru" fails instead of reading past the
    // end.
    bool Literal(std::string_view word) {
        if (text_.substr(at_, word.size()) != word) {
            return false;
        }
        at_ += word.size();
        return true;
    }

    // The root is at depth 0 and each array or object passes depth + 1 to its items. A value more
    // than 256 levels down fails, which bounds the recursion on hostile input.
    std::optional<Json> Value(int depth) {
        if (depth > kMaxDepth) {
            return std::nullopt;
        }
        SkipBlanks();
        if (at_ >= text_.size()) {
            return std::nullopt;
        }
        switch (text_[at_]) {
            case '{':
                return ObjectValue(depth);
            case '[':
                return ArrayValue(depth);
            case '"': {
                std::optional<std::string> text = StringValue();
                if (!text) {
                    return std::nullopt;
                }
                return Json(std::move(*text));
            }
            case 't':
                return Literal("true") ? std::optional<Json>(Json(true)) : std::nullopt;
            case 'f':
                return Literal("false") ? std::optional<Json>(Json(false)) : std::nullopt;
            case 'n':
                return Literal("null") ? std::optional<Json>(Json()) : std::nullopt;
            default:
                // Any other character lands here, and garbage such as 'x' fails there because it
                // has no digits.
                return NumberValue();
        }
    }

    // The scan first collects every character a number may contain, then checks the grammar on
    // what it took. "1-2" is collected whole, and from_chars stops at the '-', so end != last
    // rejects it. "1e999" is out of range for a double, so from_chars reports an error and the
    // parse fails.
    std::optional<Json> NumberValue() {
        const std::size_t start = at_;
        if (at_ < text_.size() && text_[at_] == '-') {
            ++at_;
        }
        while (at_ < text_.size() &&
               ((text_[at_] >= '0' && text_[at_] <= '9') || text_[at_] == '.' ||
                text_[at_] == 'e' || text_[at_] == 'E' || text_[at_] == '+' || text_[at_] == '-')) {
            ++at_;
        }
        // JSON's own grammar, stricter than from_chars: no leading zero ("012"),
        // no bare point (".5", "5."), no plus sign before the number.
        const std::string_view written = text_.substr(start, at_ - start);
        const std::string_view digits = written.substr(written.starts_with('-') ? 1 : 0);
        const std::size_t point = digits.find_first_of(".eE");
        const std::string_view whole = digits.substr(0, point);
        if (whole.empty() || (whole.size() > 1 && whole[0] == '0') ||
            whole.find_first_not_of("0123456789") != std::string_view::npos ||
            (point != std::string_view::npos && digits[point] == '.' &&
             (point + 1 >= digits.size() || digits[point + 1] < '0' || digits[point + 1] > '9'))) {
            return std::nullopt;
        }
        double number = 0;
        const char* first = text_.data() + start;
        const char* last = text_.data() + at_;
        const auto [end, error] = std::from_chars(first, last, number);
        if (at_ == start || error != std::errc() || end != last) {
            return std::nullopt;
        }
        return Json(number);
    }

    // Reads exactly four hex digits, most significant first: "00e9" gives 0xE9. at_ never exceeds
    // the size, so the subtraction cannot wrap.
    std::optional<std::uint32_t> Hex4() {
        if (text_.size() - at_ < 4) {
            return std::nullopt;
        }
        std::uint32_t code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[at_++];
            code <<= 4;
            if (c >= '0' && c <= '9') {
                code |= static_cast<std::uint32_t>(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                code |= static_cast<std::uint32_t>(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                code |= static_cast<std::uint32_t>(c - 'A' + 10);
            } else {
                return std::nullopt;
            }
        }
        return code;
    }

    // Called with at_ on the opening quote. Bytes from 0x20 up are copied as they are, so UTF-8
    // already in the text passes through unchanged. A string with no closing quote fails at the
    // end.
    std::optional<std::string> StringValue() {
        ++at_;  // the opening quote
        std::string out;
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c == '"') {
                return out;
            }
            // Raw control characters are not allowed inside a JSON string; they must be escaped.
            if (static_cast<unsigned char>(c) < 0x20) {
                return std::nullopt;
            }
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_ >= text_.size()) {
                return std::nullopt;
            }
            const char escaped = text_[at_++];
            switch (escaped) {
                case '"':
                case '\\':
                case '/':
                    out += escaped;
                    break;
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
                    std::optional<std::uint32_t> code = Hex4();
                    if (!code) {
                        return std::nullopt;
                    }
                    if (*code >= 0xD800 && *code < 0xDC00 && text_.substr(at_, 2) == "\\u") {
                        const std::size_t mark = at_;
                        at_ += 2;
                        const std::optional<std::uint32_t> low = Hex4();
                        if (low && *low >= 0xDC00 && *low < 0xE000) {
                            *code = 0x10000 + ((*code - 0xD800) << 10) + (*low - 0xDC00);
                        } else {
                            at_ = mark;
                        }
                    }
                    // A lone surrogate (a page's broken string) reads as U+FFFD.
                    if (*code >= 0xD800 && *code < 0xE000) {
                        *code = 0xFFFD;
                    }
                    AppendUtf8(out, *code);
                    break;
                }
                default:
                    return std::nullopt;
            }
        }
        return std::nullopt;
    }

    // Empty arrays are handled before the loop. A trailing comma, as in "[1,]", fails because the
    // next Value meets ']'.
    std::optional<Json> ArrayValue(int depth) {
        ++at_;
        Json::Array items;
        SkipBlanks();
        if (at_ < text_.size() && text_[at_] == ']') {
            ++at_;
            return Json(std::move(items));
        }
        while (true) {
            std::optional<Json> item = Value(depth + 1);
            if (!item) {
                return std::nullopt;
            }
            items.push_back(std::move(*item));
            SkipBlanks();
            if (at_ >= text_.size()) {
                return std::nullopt;
            }
            const char c = text_[at_++];
            if (c == ']') {
                return Json(std::move(items));
            }
            if (c != ',') {
                return std::nullopt;
            }
        }
    }

    // Members are kept in the order they were written, in a vector rather than a map.
    std::optional<Json> ObjectValue(int depth) {
        ++at_;
        Json::Object members;
        SkipBlanks();
        if (at_ < text_.size() && text_[at_] == '}') {
            ++at_;
            return Json(std::move(members));
        }
        while (true) {
            SkipBlanks();
            if (at_ >= text_.size() || text_[at_] != '"') {
                return std::nullopt;
            }
            std::optional<std::string> key = StringValue();
            SkipBlanks();
            if (!key || at_ >= text_.size() || text_[at_] != ':') {
                return std::nullopt;
            }
            ++at_;
            std::optional<Json> value = Value(depth + 1);
            if (!value) {
                return std::nullopt;
            }
            // A repeated key is kept twice; operator[] and Has find only the first.
            members.push_back({std::move(*key), std::move(*value)});
            SkipBlanks();
            if (at_ >= text_.size()) {
                return std::nullopt;
            }
            const char c = text_[at_++];
            if (c == '}') {
                return Json(std::move(members));
            }
            if (c != ',') {
                return std::nullopt;
            }
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

}  // namespace

// A mismatched kind gives the fallback: Number() on the string "5" does not convert it.
bool Json::Bool(bool fallback) const {
    const bool* value = std::get_if<bool>(&value_);
    return value != nullptr ? *value : fallback;
}

double Json::Number(double fallback) const {
    const double* value = std::get_if<double>(&value_);
    return value != nullptr ? *value : fallback;
}

// The references returned here and below point into this value or into the shared empties. They
// stay valid only while this Json does.
const std::string& Json::String() const {
    const std::string* value = std::get_if<std::string>(&value_);
    return value != nullptr ? *value : kNoString;
}

const Json::Array& Json::Items() const {
    const Array* value = std::get_if<Array>(&value_);
    return value != nullptr ? *value : kNoItems;
}

const Json::Object& Json::Members() const {
    const Object* value = std::get_if<Object>(&value_);
    return value != nullptr ? *value : kNoMembers;
}

// A linear scan of the members, first match wins. A non-object, or a missing key, yields kNull, so
// further lookups on the result also miss.
const Json& Json::operator[](std::string_view key) const {
    for (const Member& member : Members()) {
        if (member.key == key) {
            return member.value;
        }
    }
    return kNull;
}

bool Json::Has(std::string_view key) const {
    for (const Member& member : Members()) {
        if (member.key == key) {
            return true;
        }
    }
    return false;
}

// An index past the end, or any index on a non-array, yields kNull.
const Json& Json::operator[](std::size_t index) const {
    const Array& items = Items();
    return index < items.size() ? items[index] : kNull;
}

std::string Json::Dump() const {
    std::string out;
    DumpTo(out);
    return out;
}

void Json::DumpTo(std::string& out) const {
    if (IsNull()) {
        out += "null";
    } else if (const bool* flag = std::get_if<bool>(&value_)) {
        out += *flag ? "true" : "false";
    } else if (const double* number = std::get_if<double>(&value_)) {
        // JSON has no NaN or infinity, so these are written as null.
        if (!std::isfinite(*number)) {
            out += "null";
        } else if (std::trunc(*number) == *number && std::fabs(*number) < 9007199254740992.0) {
            out += std::to_string(static_cast<long long>(*number));
        } else {
            char text[32];
            // 17 significant digits are enough to read the same double back: 0.1 prints as
            // 0.10000000000000001.
            std::snprintf(text, sizeof text, "%.17g", *number);
            out += text;
        }
    } else if (const std::string* text = std::get_if<std::string>(&value_)) {
        out += web::JsonString(*text);
    } else if (const Array* items = std::get_if<Array>(&value_)) {
        out += '[';
        for (std::size_t i = 0; i < items->size(); ++i) {
            if (i > 0) {
                out += ',';
            }
            (*items)[i].DumpTo(out);
        }
        out += ']';
    } else {
        out += '{';
        bool first = true;
        for (const Member& member : Members()) {
            if (!first) {
                out += ',';
            }
            first = false;
            out += web::JsonString(member.key);
            out += ':';
            member.value.DumpTo(out);
        }
        out += '}';
    }
}

// Either the whole text parses or the result is nullopt; no partial tree is returned.
std::optional<Json> Json::Parse(std::string_view text) {
    return Parser(text).Document();
}

}  // namespace velmora::web
