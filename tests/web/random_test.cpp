#include "web/random.h"

#include <gtest/gtest.h>

#include <limits>

namespace velmora::web {
namespace {

TEST(RandomInRange, FollowsTheCounterFormula) {
    // ((t * 23 + 7) mod 2^32) mod (high - low + 1), added to low.
    EXPECT_EQ(RandomInRangeFromCounter(1, 1000, 0), 1 + 7);
    EXPECT_EQ(RandomInRangeFromCounter(1, 1000, 100), 1 + (2307 % 1000));
    // The product's high bits are dropped before the 7 is added.
    EXPECT_EQ(RandomInRangeFromCounter(0, 9, 0xFFFFFFFFu),
              static_cast<int32_t>((0xFFFFFFFFu * 23u + 7u) % 10u));
}

TEST(RandomInRange, StaysInRangeAndRefusesReversedBounds) {
    for (int i = 0; i < 2000; ++i) {
        const int32_t r = RandomInRange(1, 1000);
        ASSERT_GE(r, 1);
        ASSERT_LE(r, 1000);
    }
    EXPECT_EQ(RandomInRange(1, 1), 1);
    EXPECT_EQ(RandomInRange(5, 4), 0);
    EXPECT_EQ(RandomInRange(-3, -3), -3);
}

TEST(RandomInRange, FullRangeDoesNotDivideByZero) {
    constexpr auto kMin = std::numeric_limits<int32_t>::min();
    constexpr auto kMax = std::numeric_limits<int32_t>::max();
    EXPECT_EQ(RandomInRangeFromCounter(kMin, kMax, 0), kMin + 7);
    RandomInRange(kMin, kMax);  // would trap on a division by zero under the sanitizers
}

TEST(RandomNumberText, AdjustsParityWithoutPassingHigh) {
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(RandomNumberText(1, 2, 1), "1");
        ASSERT_EQ(RandomNumberText(1, 2, 2), "2");
        ASSERT_EQ(RandomNumberText(4, 4, 0), "4");
    }
    // A negative odd number has the remainder -1, so asking for even leaves it be.
    EXPECT_EQ(RandomNumberText(-3, -3, 2), "-3");
    EXPECT_EQ(RandomNumberText(5, 4, 0), "0");
}

}  // namespace
}  // namespace velmora::web
