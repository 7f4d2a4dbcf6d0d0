/*
 * Derives a number in range from the low bits of the steady clock's tick count, then adjusts it to
 * the asked parity.
 */
#include "web/random.h"

#include <chrono>
#include <cmath>

#include "web/text.h"

namespace velmora::web {
namespace {

uint32_t CounterLowBits() {
    // Only the low 32 bits of the count are kept; they change fastest.
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    return static_cast<uint32_t>(ticks);
}

}  // namespace

int32_t RandomInRangeFromCounter(int32_t low, int32_t high, uint32_t counter) {
    if (high < low) {
        return 0;
    }
    const uint32_t span = static_cast<uint32_t>(high) - static_cast<uint32_t>(low) + 1u;
    // Example: low 5, high 7, counter 2 gives span 3, mixed 53, offset 2, so 7.
    const uint32_t mixed = counter * 23u + 7u;
    // Over the full 32-bit range the span wraps to 0: every value is in range then.
    const uint32_t offset = span == 0 ? mixed : mixed % span;
    return static_cast<int32_t>(static_cast<uint32_t>(low) + offset);
}

int32_t RandomInRange(int32_t low, int32_t high) {
    return RandomInRangeFromCounter(low, high, CounterLowBits());
}

std::string RandomNumberText(int32_t low, int32_t high, int parity) {
    int64_t c = RandomInRange(low, high);
    const double remainder = std::fmod(static_cast<double>(c), 2.0);
    const bool even = std::fabs(remainder) < 0.0000001;
    const bool odd = std::fabs(remainder - 1.0) < 0.0000001;
    if ((parity == 1 && even) || (parity == 2 && odd)) {
        // Stepping down at high keeps the result in range: low 1, high 10, odd asked and 10 drawn
        // gives 9.
        c = (c == high) ? c - 1 : c + 1;
    }
    return NumberToText(static_cast<double>(c));
}

}  // namespace velmora::web
