// JSON as the browser's DevTools protocol and the marketplace's services
// speak it: a small value type, a strict parser (what JSON.parse accepts) and
// a writer. No comments, no trailing commas, numbers as doubles (ids and
// counts stay far below 2^53).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace velmora::web {

class Json {
  public:
    struct Member;
    using Array = std::vector<Json>;
    // In the order written: the protocol never repeats a key.
    using Object = std::vector<Member>;

    // Defined below, once Member is complete: a variant of a vector of an
    // incomplete type cannot be built yet (clang's library checks that).
    Json();
    Json(std::nullptr_t);
    Json(bool value);
    Json(int value);
    Json(long long value);
    Json(double value);
    Json(std::string value);
    Json(std::string_view value);
    Json(const char* value);
    Json(Array value);
    Json(Object value);

    bool IsNull() const { return std::holds_alternative<std::nullptr_t>(value_); }
    bool IsBool() const { return std::holds_alternative<bool>(value_); }
    bool IsNumber() const { return std::holds_alternative<double>(value_); }
    bool IsString() const { return std::holds_alternative<std::string>(value_); }
    bool IsArray() const { return std::holds_alternative<Array>(value_); }
    bool IsObject() const { return std::holds_alternative<Object>(value_); }

    // The value, or `fallback` when it is of another kind.
    bool Bool(bool fallback = false) const;
    double Number(double fallback = 0) const;
    // Empty when not a string (or an array, or an object).
    const std::string& String() const;
    const Array& Items() const;
    const Object& Members() const;

    // A member, or null when absent or when this is no object.
    const Json& operator[](std::string_view key) const;
    bool Has(std::string_view key) const;
    // An element, or null past the end or when this is no array.
    const Json& operator[](std::size_t index) const;

    // Compact text, strings escaped as JSON requires (UTF-8 passed through).
    std::string Dump() const;
    void DumpTo(std::string& out) const;

    // Nothing for text that is not one JSON value (surrounding blanks allowed),
    // nested deeper than a sane message, or with a malformed escape.
    static std::optional<Json> Parse(std::string_view text);

  private:
    std::variant<std::nullptr_t, bool, double, std::string, Array, Object> value_;
};

struct Json::Member {
    std::string key;
    Json value;
};

inline Json::Json() = default;
inline Json::Json(std::nullptr_t) {}
inline Json::Json(bool value) : value_(value) {}
inline Json::Json(int value) : value_(static_cast<double>(value)) {}
inline Json::Json(long long value) : value_(static_cast<double>(value)) {}
inline Json::Json(double value) : value_(value) {}
inline Json::Json(std::string value) : value_(std::move(value)) {}
inline Json::Json(std::string_view value) : value_(std::string(value)) {}
inline Json::Json(const char* value) : value_(std::string(value)) {}
inline Json::Json(Array value) : value_(std::move(value)) {}
inline Json::Json(Object value) : value_(std::move(value)) {}

}  // namespace velmora::web
