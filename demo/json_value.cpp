#include "demo/json_value.h"

#include <cstdint>
#include <cstdlib>

#include "web/codec.h"

namespace velmora::demo {
namespace {

class Reader {
  public:
    explicit Reader(std::string_view text) : text_(text) {}

    std::optional<JsonValue> Document() {
        JsonValue value;
        SkipBlanks();
        if (!Value(value, 0)) {
            return std::nullopt;
        }
        SkipBlanks();
        return at_ == text_.size() ? std::optional(std::move(value)) : std::nullopt;
    }

  private:
    static constexpr int kMaxDepth = 64;

    void SkipBlanks() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' ||
                                      text_[at_] == '\n' || text_[at_] == '\r')) {
            ++at_;
        }
    }

    bool Take(char c) {
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }

    bool Word(std::string_view word) {
        if (text_.substr(at_).starts_with(word)) {
            at_ += word.size();
            return true;
        }
        return false;
    }

    bool Value(JsonValue& value, int depth) {
        if (depth > kMaxDepth || at_ >= text_.size()) {
            return false;
        }
        switch (text_[at_]) {
            case '{':
                return Object(value, depth);
            case '[':
                return Array(value, depth);
            case '"':
                value.type = JsonValue::Type::String;
                return String(value.text);
            case 't':
                value.type = JsonValue::Type::Boolean;
                value.boolean = true;
                return Word("true");
            case 'f':
                value.type = JsonValue::Type::Boolean;
                return Word("false");
            case 'n':
                return Word("null");
            default:
                return Number(value);
        }
    }

    bool Object(JsonValue& value, int depth) {
        value.type = JsonValue::Type::Object;
        ++at_;
        SkipBlanks();
        if (Take('}')) {
            return true;
        }
        while (true) {
            SkipBlanks();
            std::string key;
            if (!String(key)) {
                return false;
            }
            SkipBlanks();
            if (!Take(':')) {
                return false;
            }
            SkipBlanks();
            JsonValue member;
            if (!Value(member, depth + 1)) {
                return false;
            }
            value.keys.push_back(std::move(key));
            value.items.push_back(std::move(member));
            SkipBlanks();
            if (Take('}')) {
                return true;
            }
            if (!Take(',')) {
                return false;
            }
        }
    }

    bool Array(JsonValue& value, int depth) {
        value.type = JsonValue::Type::Array;
        ++at_;
        SkipBlanks();
        if (Take(']')) {
            return true;
        }
        while (true) {
            SkipBlanks();
            JsonValue element;
            if (!Value(element, depth + 1)) {
                return false;
            }
            value.items.push_back(std::move(element));
            SkipBlanks();
            if (Take(']')) {
                return true;
            }
            if (!Take(',')) {
                return false;
            }
        }
    }

    bool Hex4(std::uint32_t& unit) {
        if (at_ + 4 > text_.size()) {
            return false;
        }
        unit = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[at_++];
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0) {
                return false;
            }
            unit = unit * 16 + static_cast<std::uint32_t>(digit);
        }
        return true;
    }

    bool Escape(std::string& out) {
        if (at_ >= text_.size()) {
            return false;
        }
        const char c = text_[at_++];
        switch (c) {
            case '"':
            case '\\':
            case '/':
                out += c;
                return true;
            case 'b':
                out += '\b';
                return true;
            case 'f':
                out += '\f';
                return true;
            case 'n':
                out += '\n';
                return true;
            case 'r':
                out += '\r';
                return true;
            case 't':
                out += '\t';
                return true;
            case 'u': {
                std::uint32_t unit = 0;
                if (!Hex4(unit)) {
                    return false;
                }
                if (unit >= 0xD800 && unit < 0xDC00) {
                    std::uint32_t low = 0;
                    if (!Word("\\u") || !Hex4(low) || low < 0xDC00 || low >= 0xE000) {
                        return false;
                    }
                    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                } else if (unit >= 0xDC00 && unit < 0xE000) {
                    return false;
                }
                web::AppendUtf8(out, unit);
                return true;
            }
            default:
                return false;
        }
    }

    bool String(std::string& out) {
        if (!Take('"')) {
            return false;
        }
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c == '"') {
                return true;
            }
            if (static_cast<unsigned char>(c) < 0x20) {
                return false;  // control characters must be escaped
            }
            if (c == '\\') {
                if (!Escape(out)) {
                    return false;
                }
            } else {
                out += c;
            }
        }
        return false;
    }

    bool Digits() {
        const std::size_t start = at_;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
            ++at_;
        }
        return at_ > start;
    }

    bool Number(JsonValue& value) {
        const std::size_t start = at_;
        Take('-');
        if (Take('0')) {
            if (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
                return false;
            }
        } else if (!Digits()) {
            return false;
        }
        if (Take('.') && !Digits()) {
            return false;
        }
        if (Take('e') || Take('E')) {
            if (!Take('+')) {
                Take('-');
            }
            if (!Digits()) {
                return false;
            }
        }
        value.type = JsonValue::Type::Number;
        value.number = std::strtod(std::string(text_.substr(start, at_ - start)).c_str(), nullptr);
        return true;
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

}  // namespace

const JsonValue* JsonValue::Find(std::string_view key) const {
    if (type != Type::Object) {
        return nullptr;
    }
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == key) {
            return &items[i];
        }
    }
    return nullptr;
}

std::optional<JsonValue> ParseJson(std::string_view text) {
    return Reader(text).Document();
}

}  // namespace velmora::demo
