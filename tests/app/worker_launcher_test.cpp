#include "app/worker_launcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "web/pause.h"

namespace velmora::app {
namespace {

using namespace std::chrono_literals;

// Generous: the point of each wait is that it ends, not how fast.
constexpr auto kWatchdog = 60s;

template <typename Predicate>
bool WaitUntil(Predicate done) {
    const auto end = std::chrono::steady_clock::now() + kWatchdog;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

TEST(WorkerLauncher, RunsTheRoutineOnAnotherThreadAndReturnsAtOnce) {
    web::CancelSource cancel;
    WorkerLauncher launcher(cancel);
    std::atomic<bool> release{false};
    std::atomic<std::thread::id> ranOn{};
    ASSERT_TRUE(launcher.Start([&] {
        ranOn = std::this_thread::get_id();
        while (!release) {
            std::this_thread::yield();
        }
    }));
    // Start returned while the routine still runs.
    EXPECT_EQ(launcher.RunningCount(), 1u);
    release = true;
    ASSERT_TRUE(WaitUntil([&] { return launcher.RunningCount() == 0; }));
    EXPECT_NE(ranOn.load(), std::this_thread::get_id());
}

TEST(WorkerLauncher, StopCancelsWaitsAndJoinsEveryWorker) {
    web::CancelSource cancel;
    WorkerLauncher launcher(cancel);
    std::atomic<int> ended{0};
    for (int i = 0; i < 3; ++i) {
        launcher.Start([&] {
            // As a fetch or a pause does: wait long, unless the program closes.
            web::Pause(3'600'000, &cancel);
            ++ended;
        });
    }
    std::atomic<bool> sawStop{false};
    launcher.Start([&] {
        // A worker busy with its own loop sees the same signal.
        while (!cancel.IsCancelled()) {
            std::this_thread::yield();
        }
        sawStop = true;
    });
    const auto start = std::chrono::steady_clock::now();
    launcher.StopAndJoin();
    EXPECT_LT(std::chrono::steady_clock::now() - start, kWatchdog);
    EXPECT_EQ(ended.load(), 3);
    EXPECT_TRUE(sawStop.load());
    EXPECT_TRUE(cancel.IsCancelled());
    EXPECT_EQ(launcher.RunningCount(), 0u);
}

TEST(WorkerLauncher, RefusesNewWorkersOnceStopped) {
    web::CancelSource cancel;
    WorkerLauncher launcher(cancel);
    launcher.StopAndJoin();
    bool ran = false;
    EXPECT_FALSE(launcher.Start([&] { ran = true; }));
    launcher.StopAndJoin();  // a second stop is harmless
    EXPECT_FALSE(ran);
}

TEST(WorkerLauncher, AFailingRoutineEndsOnlyItsOwnWorker) {
    web::CancelSource cancel;
    WorkerLauncher launcher(cancel);
    launcher.Start([] { throw std::runtime_error("malformed page"); });
    std::atomic<bool> ran{false};
    launcher.Start([&] { ran = true; });
    ASSERT_TRUE(WaitUntil([&] { return launcher.RunningCount() == 0; }));
    EXPECT_TRUE(ran.load());
}

TEST(WorkerLauncher, FinishedWorkersAreNotKeptForever) {
    web::CancelSource cancel;
    WorkerLauncher launcher(cancel);
    for (int i = 0; i < 200; ++i) {
        launcher.Start([] {});
        ASSERT_TRUE(WaitUntil([&] { return launcher.RunningCount() == 0; }));
    }
    // Starting reaps the finished ones; nothing to join is left but the last.
    EXPECT_EQ(launcher.RunningCount(), 0u);
}

}  // namespace
}  // namespace velmora::app
