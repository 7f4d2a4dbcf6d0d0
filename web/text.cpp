/*
 * Implements the text and number helpers declared in text.h, all on byte positions. FindText,
 * ReplaceText and SplitText search through FindFrom, which uses either std::string_view::find or
 * FindIgnoringAsciiCase and skips any hit that starts on a UTF-8 continuation byte.
 * FindIgnoringAsciiCase tests sixteen start positions per SSE2 block where that is available, and
 * finishes with a byte-by-byte loop. ReadNumber copies only the accepted characters before handing
 * them to strtod. NumberToText writes whole 32-bit values directly and rounds every other value
 * through scientific notation.
 */
#include "web/text.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmora::web {
namespace {

// UTF-8 continuation bytes have the bit pattern 10xxxxxx.
bool IsContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

char FoldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Callers must ensure at + needle.size() <= text.size(); the case-folding loop indexes text
// without a bounds check.
bool EqualAt(std::string_view text, std::size_t at, std::string_view needle, bool ignoreCase) {
    if (!ignoreCase) {
        return text.compare(at, needle.size(), needle) == 0;
    }
    for (std::size_t i = 0; i < needle.size(); ++i) {
        if (FoldAscii(text[at + i]) != FoldAscii(needle[i])) {
            return false;
        }
    }
    return true;
}

#if defined(__SSE2__)
// A needle byte as a test on a text byte: (byte | set) == value. A letter
// matches in either case because upper and lower case differ in bit 0x20 only,
// and no other byte turns into a lower-case letter by setting that bit.
struct ByteTest {
    unsigned char set;
    unsigned char value;
};

// Example: 'A' folds to 0x61 and gets set 0x20, so text byte 'A' (0x41 | 0x20) and 'a' both give
// 0x61; '<' gets set 0 and must match exactly.
ByteTest TestFor(char c) {
    const auto folded = static_cast<unsigned char>(FoldAscii(c));
    return folded >= 'a' && folded <= 'z' ? ByteTest{0x20, folded} : ByteTest{0, folded};
}
#endif

// Converts a 1-based start to a 0-based index: start 5 gives 4, and 0 or a negative start gives 0.
std::size_t StartIndex(int64_t start) {
    return start < 1 ? 0 : static_cast<std::size_t>(start - 1);
}

// 0-based index of the first match at or after `from` that does not start
// inside a character, or npos. Only a needle that itself starts with a
// continuation byte can be found inside a character.
std::size_t FindFrom(std::string_view text, std::string_view needle, std::size_t from,
                     bool ignoreCase) {
    if (needle.size() > text.size()) {
        return std::string_view::npos;
    }
    const std::size_t last = text.size() - needle.size();
    // A hit on a continuation byte lies inside a character, so the search resumes one byte after
    // it.
    for (std::size_t at = from; at <= last; ++at) {
        at = ignoreCase ? FindIgnoringAsciiCase(text, needle, at) : text.find(needle, at);
        if (at == std::string_view::npos || at == 0 || !IsContinuationByte(text[at])) {
            return at;
        }
    }
    return std::string_view::npos;
}

}  // namespace

std::string AsciiLowered(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        c = FoldAscii(c);
    }
    return lower;
}

int64_t FindText(std::string_view text, std::string_view needle, int64_t start, bool ignoreCase) {
    const std::size_t from = StartIndex(start);
    // A start past the end gives -1 even for an empty needle.
    if (text.empty() || from >= text.size()) {
        return -1;
    }
    // With an empty needle, text "abcd" and start 3, the result is 3.
    if (needle.empty()) {
        return static_cast<int64_t>(from) + 1;
    }
    const std::size_t at = FindFrom(text, needle, from, ignoreCase);
    return at == std::string_view::npos ? -1 : static_cast<int64_t>(at) + 1;
}

std::size_t FindIgnoringAsciiCase(std::string_view text, std::string_view needle,
                                  std::size_t from) {
    // This guard keeps the subtraction for `last` below from wrapping.
    if (from > text.size() || text.size() - from < needle.size()) {
        return std::string_view::npos;
    }
    if (needle.empty()) {
        return from;
    }
    const std::size_t last = text.size() - needle.size();  // the last possible start
    std::size_t at = from;
#if defined(__SSE2__)
    // Markup is full of the needle's first byte (often "<"): test sixteen starts
    // at once on the first, the middle and the last byte together, and compare
    // the whole needle only where all three fit.
    struct Probe {
        std::size_t offset;
        __m128i set;
        __m128i value;
    };
    const auto probeAt = [&](std::size_t offset) {
        const ByteTest test = TestFor(needle[offset]);
        return Probe{offset, _mm_set1_epi8(static_cast<char>(test.set)),
                     _mm_set1_epi8(static_cast<char>(test.value))};
    };
    // A one-byte needle probes the same byte three times; for a two-byte needle the middle and
    // tail probes coincide.
    const Probe head = probeAt(0);
    const Probe middle = probeAt(needle.size() / 2);
    const Probe tail = probeAt(needle.size() - 1);
    const auto fits = [&](const Probe& probe) {
        const __m128i bytes =
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + at + probe.offset));
        return _mm_cmpeq_epi8(_mm_or_si128(bytes, probe.set), probe.value);
    };
    // Each block reads text[at + offset, at + offset + 16) for offsets up to the
    // needle's last byte: inside the text while at + 15 <= last.
    for (; at <= last && last - at >= 15; at += 16) {
        const __m128i all = _mm_and_si128(_mm_and_si128(fits(head), fits(middle)), fits(tail));
        // Candidates are taken lowest bit first, that is in ascending position, so the leftmost
        // full match wins; mask &= mask - 1 clears the bit just tried.
        for (auto mask = static_cast<unsigned>(_mm_movemask_epi8(all)); mask != 0;
             mask &= mask - 1) {
            const std::size_t candidate = at + static_cast<std::size_t>(std::countr_zero(mask));
            if (EqualAt(text, candidate, needle, true)) {
                return candidate;
            }
        }
    }
#endif
    // Covers the starts left after the blocks, or every start when SSE2 is not available.
    for (; at <= last; ++at) {
        if (FoldAscii(text[at]) == FoldAscii(needle[0]) && EqualAt(text, at, needle, true)) {
            return at;
        }
    }
    return std::string_view::npos;
}

std::string MiddleText(std::string_view text, int64_t start, int64_t length) {
    // A start past the last byte gives an empty string; substr cuts a length that runs past the
    // end.
    if (start < 1 || length <= 0 || static_cast<uint64_t>(start) > text.size()) {
        return {};
    }
    return std::string(
        text.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(length)));
}

std::string ReplaceText(std::string_view text, std::string_view find, std::string_view replacement,
                        int64_t start, int64_t count, bool ignoreCase) {
    if (find.empty() || count == 0) {
        return std::string(text);
    }
    std::string out;
    out.reserve(text.size());
    std::size_t copied = 0;
    std::size_t at = StartIndex(start);
    int64_t done = 0;
    // A negative count replaces every occurrence.
    while (at < text.size() && (count < 0 || done < count)) {
        const std::size_t hit = FindFrom(text, find, at, ignoreCase);
        if (hit == std::string_view::npos) {
            break;
        }
        out.append(text.substr(copied, hit - copied));
        out.append(replacement);
        // The search resumes after the replaced text, so "aaaa" with "aa" replaced by "b" gives
        // "bb", and the replacement itself is never searched.
        copied = at = hit + find.size();
        ++done;
    }
    out.append(text.substr(copied));
    return out;
}

std::vector<std::string> SplitText(std::string_view text, std::string_view delimiter) {
    std::vector<std::string> pieces;
    if (text.empty()) {
        return pieces;
    }
    if (delimiter.empty()) {
        pieces.emplace_back(text);
        return pieces;
    }
    std::size_t from = 0;
    // A delimiter at the very end leaves from == text.size(), which ends the loop without an empty
    // piece: "a,,b," split on "," gives "a", "", "b".
    while (from < text.size()) {
        const std::size_t hit = FindFrom(text, delimiter, from, false);
        if (hit == std::string_view::npos) {
            pieces.emplace_back(text.substr(from));
            break;
        }
        pieces.emplace_back(text.substr(from, hit - from));
        from = hit + delimiter.size();
    }
    return pieces;
}

double ReadNumber(std::string_view text) {
    std::size_t i = 0;
    // Only spaces and tabs are skipped, not other whitespace.
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
        ++i;
    }
    // Because strtod sees only a sign, digits and a point, "1e5" reads as 1 and no hex or "inf"
    // form is ever parsed.
    std::string digits;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        digits.push_back(text[i++]);
    }
    const std::size_t firstDigit = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        digits.push_back(text[i++]);
    }
    bool anyDigit = i > firstDigit;
    if (i < text.size() && text[i] == '.') {
        digits.push_back(text[i++]);
        const std::size_t firstFraction = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            digits.push_back(text[i++]);
        }
        anyDigit = anyDigit || i > firstFraction;
    }
    // A lone sign or point gives 0, while ".5" gives 0.5 and "5." gives 5.
    if (!anyDigit) {
        return 0;
    }
    return std::strtod(digits.c_str(), nullptr);
}

int32_t ReadWholeNumber(std::string_view text) {
    const double value = std::trunc(ReadNumber(text));
    // Large values clamp instead of overflowing the cast, including the infinity strtod returns
    // for an overlong digit run.
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
        return std::numeric_limits<int32_t>::max();
    }
    if (value <= static_cast<double>(std::numeric_limits<int32_t>::min())) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(value);
}

std::string NumberToText(double value) {
    if (!std::isfinite(value)) {
        return "0";
    }
    // Positions and counts are whole numbers of a few digits, exactly what the
    // general way below gives too.
    if (value >= std::numeric_limits<int32_t>::min() &&
        value <= std::numeric_limits<int32_t>::max() && value == std::trunc(value)) {
        // 16 bytes hold the longest int32 text, "-2147483648" at 11 characters.
        char digits[16];
        const auto written =
            std::to_chars(digits, digits + sizeof digits, static_cast<int32_t>(value)).ptr;
        return std::string(digits, written);
    }
    // Round to 13 significant digits first, then lay the digits out without an exponent.
    char buffer[64];
    // "%.12e" writes one digit, a point and 12 more digits, 13 significant in all. Example: 0.1 +
    // 0.2 gives "3.000000000000e-01", which becomes digits "3" and exponent -1.
    std::snprintf(buffer, sizeof buffer, "%.12e", value);
    const std::string scientific(buffer);
    const bool negative = scientific[0] == '-';
    const std::size_t mantissaStart = negative ? 1 : 0;
    const std::size_t ePos = scientific.find('e');
    std::string digits;
    for (std::size_t i = mantissaStart; i < ePos; ++i) {
        if (scientific[i] != '.') {
            digits.push_back(scientific[i]);
        }
    }
    const int exponent = std::atoi(scientific.c_str() + ePos + 1);
    // Trailing zeros are dropped so that no fraction ends in 0.
    while (digits.size() > 1 && digits.back() == '0') {
        digits.pop_back();
    }
    if (digits == "0") {
        return "0";
    }
    std::string out;
    // Examples: digits "3" with exponent -1 give pointAfter 0, hence "0.3". Digits "12325" with
    // exponent 2 give "123.25". Digits "15" with exponent 10 give "15" followed by nine zeros.
    const int pointAfter = exponent + 1;  // digits before the decimal point
    if (pointAfter <= 0) {
        out = "0." + std::string(static_cast<std::size_t>(-pointAfter), '0') + digits;
    } else if (static_cast<std::size_t>(pointAfter) >= digits.size()) {
        out = digits + std::string(static_cast<std::size_t>(pointAfter) - digits.size(), '0');
    } else {
        out = digits.substr(0, static_cast<std::size_t>(pointAfter)) + "." +
              digits.substr(static_cast<std::size_t>(pointAfter));
    }
    // The sign was left out of `digits` above and is put back here.
    return negative ? "-" + out : out;
}

}  // namespace velmora::web
