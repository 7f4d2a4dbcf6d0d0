/*
 * Checks that a CancelWakeup registered with a CancelSource runs its callback once when the source
 * is cancelled. It also runs at once if the source was cancelled already, and also when Cancel
 * comes from another thread. It never runs after the wakeup is destroyed, nor when no source is
 * given.
 */
#include "web/cancel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <optional>

namespace velmora::web {
namespace {

using namespace std::chrono_literals;

TEST(CancelWakeup, WakesEveryRegisteredWaitOnceWhenCancelled) {
    CancelSource source;
    int first = 0;
    int second = 0;
    CancelWakeup a(&source, [&] { ++first; });
    CancelWakeup b(&source, [&] { ++second; });
    // Constructing the wakeups alone runs neither callback.
    EXPECT_EQ(first + second, 0);
    source.Cancel();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
}

TEST(CancelWakeup, RegisteredAfterTheCancelWakesAtOnce) {
    // A fetch that starts its wait just after closing began must not sleep through it.
    CancelSource source;
    source.Cancel();
    int woken = 0;
    CancelWakeup late(&source, [&] { ++woken; });
    EXPECT_EQ(woken, 1);
}

TEST(CancelWakeup, GoneWaitIsNeverWoken) {
    CancelSource source;
    int woken = 0;
    std::optional<CancelWakeup> finished(std::in_place, &source, [&] { ++woken; });
    // Destroying the wakeup before Cancel must remove it from the source, or Cancel would call a
    // lambda whose owner is gone.
    finished.reset();
    source.Cancel();
    EXPECT_EQ(woken, 0);
}

TEST(CancelWakeup, NoSourceNeverWakes) {
    int woken = 0;
    {
        CancelWakeup none(nullptr, [&] { ++woken; });
    }
    EXPECT_EQ(woken, 0);
}

TEST(CancelWakeup, CancelFromAnotherThreadWakesAWaitThere) {
    CancelSource source;
    std::promise<void> woken;
    CancelWakeup wait(&source, [&] { woken.set_value(); });
    // get() waits for the task, so Cancel has returned before the checks run.
    std::async(std::launch::async, [&] { source.Cancel(); }).get();
    EXPECT_EQ(woken.get_future().wait_for(60s), std::future_status::ready);  // watchdog only
    EXPECT_TRUE(source.IsCancelled());
}

}  // namespace
}  // namespace velmora::web
