#include "web/pause.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace velmora::web {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

TEST(Pause, ZeroOrNegativeReturnsAtOnce) {
    EXPECT_TRUE(Pause(0));
    EXPECT_TRUE(Pause(-5));
    CancelSource cancel;
    cancel.Cancel();
    EXPECT_FALSE(Pause(0, &cancel));  // still says the program is closing
}

TEST(Pause, LastsAtLeastTheDuration) {
    const auto start = Clock::now();
    EXPECT_TRUE(Pause(40));
    EXPECT_GE(Clock::now() - start, milliseconds(40));
}

TEST(Pause, EndsEarlyWhenCancelled) {
    CancelSource cancel;
    std::thread canceller([&] {
        std::this_thread::sleep_for(milliseconds(50));
        cancel.Cancel();
    });
    const auto start = Clock::now();
    EXPECT_FALSE(Pause(60'000, &cancel));
    canceller.join();
    // The watchdog is generous: the point is that the minute-long pause did not run out.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(30));
    EXPECT_FALSE(Pause(10, &cancel));
}

}  // namespace
}  // namespace velmora::web
