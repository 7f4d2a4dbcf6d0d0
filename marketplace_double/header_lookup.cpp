/*
 * Matches header names ignoring ASCII case, returning the first matching field's value or the
 * number of matching fields.
 */
#include "marketplace_double/header_lookup.h"

#include <algorithm>

namespace velmora::testing {
namespace {

char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool SameHeaderName(std::string_view a, std::string_view b) {
    // Lengths must agree too, so "Cookie" never matches "Cookies"; only A to Z are folded, other
    // bytes must be equal.
    return std::ranges::equal(a, b, [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

std::optional<std::string> HeaderValue(const HeaderList& headers, std::string_view name) {
    // In list order, so with duplicate fields the earliest value wins.
    for (const auto& [fieldName, value] : headers) {
        if (SameHeaderName(fieldName, name)) {
            return value;
        }
    }
    return std::nullopt;
}

std::optional<std::string> HeaderValue(const ReceivedRequest& request, std::string_view name) {
    return HeaderValue(request.headers, name);
}

std::size_t HeaderCount(const ReceivedRequest& request, std::string_view name) {
    return static_cast<std::size_t>(std::ranges::count_if(
        request.headers, [&](const auto& field) { return SameHeaderName(field.first, name); }));
}

}  // namespace velmora::testing
