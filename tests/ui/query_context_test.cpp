#include "ui/query_context.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "tests/support/fake_controls.h"

namespace velmora::ui {
namespace {

using SteadyClock = std::chrono::steady_clock;

TEST(QueryContext, SharedVariablesStartAtZero) {
    QueryContext context(std::make_shared<testing::FakeControls>());
    EXPECT_EQ(context.pageRowCount.load(), 0);
    EXPECT_EQ(context.keywordWalkActive.load(), 0);
    EXPECT_EQ(context.categoryWalkActive.load(), 0);
    EXPECT_EQ(context.detailRowIndex.load(), 0);
    EXPECT_FALSE(context.IsClosing());
    EXPECT_EQ(context.Http(), nullptr);
}

TEST(QueryContext, DefaultPauseReallyWaits) {
    QueryContext context(std::make_shared<testing::FakeControls>());
    const auto start = SteadyClock::now();
    EXPECT_TRUE(context.Pause(30));
    EXPECT_GE(SteadyClock::now() - start, std::chrono::milliseconds(30));
}

TEST(QueryContext, ClosingCutsADefaultPauseShort) {
    QueryContext context(std::make_shared<testing::FakeControls>());
    std::thread closer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        context.Cancel().Cancel();
    });
    const auto start = SteadyClock::now();
    EXPECT_FALSE(context.Pause(600'000));
    closer.join();
    EXPECT_LT(SteadyClock::now() - start,
              std::chrono::seconds(60));  // watchdog, not a timing claim
    EXPECT_TRUE(context.IsClosing());
}

TEST(QueryContext, AnInstalledPauseReplacesTheWait) {
    QueryContext context(std::make_shared<testing::FakeControls>());
    std::vector<int64_t> asked;
    context.SetPause([&](int64_t ms) {
        asked.push_back(ms);
        return true;
    });
    EXPECT_TRUE(context.Pause(1'800'000));
    EXPECT_TRUE(context.Pause(5));
    EXPECT_EQ(asked, (std::vector<int64_t>{1'800'000, 5}));
}

}  // namespace
}  // namespace velmora::ui
