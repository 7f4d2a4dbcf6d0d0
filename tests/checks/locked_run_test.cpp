// The tracked checks run as the one run at a time, on an engine without a
// fetcher (every page fails at once): which checks run, in which order, and
// how a run that cannot start says why, before and after waiting.
#include "checks/locked_run.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/tracking/store_fixture.h"
#include "tracking/check_store.h"
#include "tracking/run_lock.h"

namespace velmora::checks {
namespace {

class LockedRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto opened = tracking::CheckStore::Open(Path());
        ASSERT_TRUE(opened.store) << opened.status.detail;
        store = std::move(opened.store);
        context.pause = [](int64_t) { return true; };
        events.started = [this](const tracking::TrackedCheck& check, int) {
            started.push_back(check.name);
        };
    }

    std::filesystem::path Path() const { return folder / "checks.sqlite3"; }

    void Track(const std::string& name) {
        ranking::RankRequest request;
        request.keyword = "手机壳";
        request.match = ranking::MatchKind::WholeSku;
        request.condition = "100012043978";
        ASSERT_TRUE(store->AddTracked(name, request).ok());
    }

    LockedRunReport Run(std::vector<std::string> names = {},
                        tracking::LockWait wait = tracking::LockWait::Wait) {
        LockedRunRequest request;
        request.store = Path();
        request.names = std::move(names);
        request.wait = wait;
        return RunTrackedChecksLocked(request, context, events);
    }

    tracking::testing::ScratchFolder folder;
    std::unique_ptr<tracking::CheckStore> store;
    ranking::EngineContext context;
    LockedRunEvents events;
    std::vector<std::string> started;
};

TEST_F(LockedRunTest, RunsTheNamedChecksInTheOrderNamedAndRecordsEach) {
    Track("a");
    Track("b");
    Track("c");
    const LockedRunReport report = Run({"c", "a"});
    EXPECT_EQ(report.end, LockedRunEnd::Finished);
    EXPECT_EQ(started, (std::vector<std::string>{"c", "a"}));
    ASSERT_EQ(report.results.size(), 2u);
    EXPECT_TRUE(report.results[0].recorded.ok()) << report.results[0].recorded.detail;
    EXPECT_EQ(store->Records().value.size(), 2u);
    // Without a fetcher every page fails: the run ran, but not every check answered.
    EXPECT_FALSE(report.AllAnswered());
}

TEST_F(LockedRunTest, SaysWhyItCouldNotStart) {
    Track("a");
    const LockedRunReport unknown = Run({"a", "zz"});
    EXPECT_EQ(unknown.end, LockedRunEnd::UnknownName);
    EXPECT_EQ(unknown.detail, "zz");
    EXPECT_TRUE(started.empty());

    tracking::LockAttempt other = tracking::RunLock::Acquire(Path(), tracking::LockWait::NoWait);
    ASSERT_TRUE(other.held());
    EXPECT_EQ(Run({}, tracking::LockWait::NoWait).end, LockedRunEnd::Busy);
    // A mistyped name is told at once, not after the other run.
    EXPECT_EQ(Run({"zz"}).end, LockedRunEnd::UnknownName);
    other.lock.reset();

    LockedRunRequest nowhere;
    EXPECT_EQ(RunTrackedChecksLocked(nowhere, context).end, LockedRunEnd::NoStore);
    EXPECT_TRUE(started.empty());
}

TEST_F(LockedRunTest, NothingTrackedIsNoFailure) {
    const LockedRunReport report = Run();
    EXPECT_EQ(report.end, LockedRunEnd::NoChecks);
    EXPECT_TRUE(report.AllAnswered());
}

// The other run may change the list while this one waits: the checks run
// are those tracked once the lock is held.
TEST_F(LockedRunTest, AfterWaitingRunsTheChecksTrackedThen) {
    Track("a");
    Track("b");
    std::optional<tracking::LockAttempt> other =
        tracking::RunLock::Acquire(Path(), tracking::LockWait::NoWait);
    ASSERT_TRUE(other->held());
    int waits = 0;
    events.waiting = [&] {
        ++waits;
        ASSERT_TRUE(store->RemoveTracked("a").ok());
        other.reset();  // the other run ends
    };
    const LockedRunReport report = Run();
    EXPECT_EQ(waits, 1);
    EXPECT_EQ(report.end, LockedRunEnd::Finished);
    EXPECT_EQ(started, (std::vector<std::string>{"b"}));
}

TEST_F(LockedRunTest, GivingUpWhileWaitingIsAnInterruption) {
    Track("a");
    tracking::LockAttempt other = tracking::RunLock::Acquire(Path(), tracking::LockWait::NoWait);
    ASSERT_TRUE(other.held());
    LockedRunRequest request;
    request.store = Path();
    request.giveUp = [] { return true; };
    EXPECT_EQ(RunTrackedChecksLocked(request, context, events).end, LockedRunEnd::Interrupted);
    EXPECT_TRUE(started.empty());
}

}  // namespace
}  // namespace velmora::checks
