// Cheap unpredictable whole numbers for pacing requests like a person would.
#pragma once

#include <cstdint>
#include <string>

namespace velmora::web {

// A whole number from low to high, both included; 0 when high < low. Drawn
// from a fast-running counter, without a seed or state.
int32_t RandomInRange(int32_t low, int32_t high);

// RandomInRange as decimal text; parity 1 asks for an odd and 2 for an even
// number (stepping down instead of past `high`), 0 for either.
std::string RandomNumberText(int32_t low, int32_t high, int parity = 0);

// The formula behind RandomInRange for a given counter value, for tests.
int32_t RandomInRangeFromCounter(int32_t low, int32_t high, uint32_t counter);

}  // namespace velmora::web
