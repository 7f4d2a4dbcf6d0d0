// A hand-written substring scan that extracts the same product fields as the
// product pattern: the physical limit that the pattern engine is measured against.
#pragma once

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::bench {

struct ScannedProduct {
    std::string_view link;
    std::string_view titleMarkup;
};

inline char Fold(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

// Finds a lower-case ASCII needle ignoring case; npos when absent.
inline std::size_t FindFolded(std::string_view text, std::string_view needle, std::size_t from) {
    const char first = needle[0];
    const char firstUpper = (first >= 'a' && first <= 'z') ? static_cast<char>(first - 32) : first;
    while (from + needle.size() <= text.size()) {
        const char* p =
            static_cast<const char*>(std::memchr(text.data() + from, first, text.size() - from));
        const char* q = firstUpper == first
                            ? nullptr
                            : static_cast<const char*>(
                                  std::memchr(text.data() + from, firstUpper, text.size() - from));
        const char* hit = (p && q) ? std::min(p, q) : (p ? p : q);
        if (!hit) {
            return std::string_view::npos;
        }
        const auto at = static_cast<std::size_t>(hit - text.data());
        if (at + needle.size() > text.size()) {
            return std::string_view::npos;
        }
        std::size_t i = 1;
        while (i < needle.size() && Fold(text[at + i]) == needle[i]) {
            ++i;
        }
        if (i == needle.size()) {
            return at;
        }
        from = at + 1;
    }
    return std::string_view::npos;
}

// Because every step of the pattern is lazy and its later steps only need
// "something further on", the first occurrence of each piece is the match.
inline std::vector<ScannedProduct> ScanProducts(std::string_view page) {
    constexpr auto npos = std::string_view::npos;
    std::vector<ScannedProduct> products;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t start = FindFolded(page, "<div class=\"p-name\">", pos);
        if (start == npos) {
            break;
        }
        const std::size_t anchor = FindFolded(page, "<a", start + 20);
        const std::size_t href = anchor == npos ? npos : FindFolded(page, "href=\"", anchor + 2);
        const std::size_t linkEnd = href == npos ? npos : page.find('"', href + 6);
        const std::size_t tagEnd = linkEnd == npos ? npos : page.find('>', linkEnd + 1);
        const std::size_t close = tagEnd == npos ? npos : FindFolded(page, "</a>", tagEnd + 1);
        if (close == npos) {
            break;
        }
        products.push_back({page.substr(href + 6, linkEnd - href - 6),
                            page.substr(tagEnd + 1, close - tagEnd - 1)});
        pos = close + 4;
    }
    return products;
}

}  // namespace velmora::bench
