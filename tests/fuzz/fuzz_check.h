// The invariant check of the fuzz targets: a broken invariant aborts, which
// libFuzzer reports as a crash and keeps the input that caused it.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

namespace velmora::fuzz {

// Occurrences of `needle` (lower-case ASCII) in `text`, ignoring ASCII case:
// a plain count to hold a parser's result against.
inline std::size_t CountIgnoringCase(std::string_view text, std::string_view needle) {
    const auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    std::size_t count = 0;
    for (std::size_t at = 0; at + needle.size() <= text.size(); ++at) {
        std::size_t i = 0;
        while (i < needle.size() && fold(text[at + i]) == needle[i]) {
            ++i;
        }
        count += i == needle.size() ? 1 : 0;
    }
    return count;
}

}  // namespace velmora::fuzz
