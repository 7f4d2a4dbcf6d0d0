// A run of tracked checks on an engine without a fetcher (every page fails at
// once): the pacing between checks, the records, and the two ways to stop.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "checks/tracked_run.h"
#include "ranking/rank_engine.h"
#include "tests/tracking/store_fixture.h"
#include "tracking/check_store.h"

namespace velmora::checks {
namespace {

using namespace tracking;

using ranking::StopLevel;

// Each check's keyword carries its name, so the requests stored for different checks differ; every
// check reads one page.
TrackedCheck Check(std::string name, ranking::RankMode mode = ranking::RankMode::SinglePage) {
    TrackedCheck check;
    check.name = std::move(name);
    check.request.keyword = "手机壳 " + check.name;
    check.request.match = ranking::MatchKind::Sku;
    check.request.condition = "100012043978";
    check.request.mode = mode;
    check.request.pageCount = 1;
    return check;
}

class TrackedRunTest : public ::testing::Test {
  protected:
    // The pause logs "pause N" and returns true, which lets the run go on; stop reads the stop
    // field on each call, so a test can change it from an observer while the run is under way.
    void SetUp() override {
        auto opened = CheckStore::Open(folder / "checks.sqlite3");
        ASSERT_TRUE(opened.store) << opened.status.detail;
        store = std::move(opened.store);
        context.pause = [this](int64_t milliseconds) {
            events.push_back("pause " + std::to_string(milliseconds));
            return true;
        };
        observer.onStart = [this](const TrackedCheck& check) {
            events.push_back("start " + check.name);
        };
        observer.onDone = [this](const TrackedResult& result) {
            events.push_back("done " + result.check.name);
        };
        context.stop = [this] { return stop; };
    }

    std::vector<CheckRecord> Stored() const { return store->Records().value; }

    tracking::testing::ScratchFolder folder;
    std::unique_ptr<CheckStore> store;
    ranking::EngineContext context;
    TrackedRunObserver observer;
    // Starts, ends and pauses in the order they came.
    std::vector<std::string> events;

    // The pauses between the end of one check and the start of the next.
    std::vector<int64_t> PausesBetweenChecks() const {
        // Example: the events "start a", "done a", "pause 4000", "start b" give {4000}. A pause
        // logged between a start and its done is not counted. substr(6) skips the six characters
        // of "pause ".
        std::vector<int64_t> pauses;
        bool between = false;
        for (const std::string& event : events) {
            if (event.starts_with("done ")) {
                between = true;
            } else if (event.starts_with("start ")) {
                between = false;
            } else if (between) {
                pauses.push_back(std::stoll(event.substr(6)));
            }
        }
        return pauses;
    }
    // Left at None unless a test's observer sets it.
    StopLevel stop = StopLevel::None;
};

// Three checks give exactly two pauses, since there is none before the first. Each pause lies
// within the walk pause range. Records come back in run order, each failed with overall rank 0.
TEST_F(TrackedRunTest, EachCheckIsRecordedAndChecksArePacedApart) {
    const std::vector<TrackedCheck> checks{Check("a"), Check("b"), Check("c")};
    const TrackedRun run = RunTrackedChecks(checks, store.get(), context, observer);
    ASSERT_EQ(run.results.size(), 3u);
    EXPECT_FALSE(run.interrupted);
    EXPECT_FALSE(run.AllAnswered());       // every page failed
    EXPECT_EQ(events.front(), "start a");  // no pause before the first
    const auto pauses = PausesBetweenChecks();
    ASSERT_EQ(pauses.size(), 2u);
    for (int64_t pause : pauses) {
        EXPECT_GE(pause, ranking::kWalkPauseLow);
        EXPECT_LE(pause, ranking::kWalkPauseHigh);
    }
    const auto records = Stored();
    ASSERT_EQ(records.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(run.results[i].recorded.ok());
        EXPECT_EQ(records[i].frontEnd, FrontEnd::Tracked);
        EXPECT_EQ(records[i].request, checks[i].request);
        EXPECT_EQ(records[i].outcome, ranking::Outcome::Failed);
        EXPECT_EQ(records[i].kind, "failed");
        EXPECT_EQ(records[i].overallRank, 0);
    }
}

// The same failing check runs three times. Only the second run yields a FailingInARow alert, and
// the third, still failing, yields none: the alert is raised once, not on every failure after it.
TEST_F(TrackedRunTest, ACheckThatFailsAgainAndAgainAlertsOnceAtItsLimit) {
    ASSERT_TRUE(store->AddTracked("a", Check("a").request).ok());
    ASSERT_TRUE(store->SetTrackedAlerts("a", AlertRules{10, 0, 2}).ok());
    const std::vector<TrackedCheck> checks{store->FindTracked("a").value};
    std::vector<std::vector<Alert>> alerts;
    for (int run = 0; run < 3; ++run) {
        alerts.push_back(RunTrackedChecks(checks, store.get(), context).results.at(0).alerts);
    }
    const std::vector<Alert> second{{AlertKind::FailingInARow, 0, 0, 0, 2}};
    EXPECT_EQ(alerts, (std::vector<std::vector<Alert>>{{}, second, {}}));
}

// A walk pauses before its own page, so the run adds no pause between the two checks. The pause
// instead comes straight after "start b".
TEST_F(TrackedRunTest, AKeywordWalkIsNotPacedTwice) {
    const std::vector<TrackedCheck> checks{Check("a"), Check("b", ranking::RankMode::Walk)};
    RunTrackedChecks(checks, store.get(), context, observer);
    // The walk pauses before its page by itself.
    EXPECT_TRUE(PausesBetweenChecks().empty());
    const auto started = std::find(events.begin(), events.end(), "start b");
    ASSERT_NE(started, events.end());
    ASSERT_NE(started + 1, events.end());
    EXPECT_TRUE(started[1].starts_with("pause ")) << started[1];
}

// Stop turns to Now as b starts. So b ends unrecorded and c never starts. Only a's result and
// record remain, and the run counts as interrupted.
TEST_F(TrackedRunTest, StoppingNowLeavesTheCheckUnderWayUnrecordedAndRunsNoMore) {
    const std::vector<TrackedCheck> checks{Check("a"), Check("b"), Check("c")};
    observer.onStart = [this](const TrackedCheck& check) {
        if (check.name == "b") {
            stop = StopLevel::Now;
        }
    };
    const TrackedRun run = RunTrackedChecks(checks, store.get(), context, observer);
    EXPECT_TRUE(run.interrupted);
    ASSERT_EQ(run.results.size(), 1u);
    EXPECT_EQ(run.results[0].check.name, "a");
    EXPECT_EQ(Stored().size(), 1u);
}

// AfterThisPage, set as a starts, lets a finish and be recorded before the run ends. That run is
// stopped, not interrupted.
TEST_F(TrackedRunTest, StoppingAfterThisPageEndsTheRunAfterTheCheckUnderWay) {
    const std::vector<TrackedCheck> checks{Check("a"), Check("b")};
    observer.onStart = [this](const TrackedCheck&) { stop = StopLevel::AfterThisPage; };
    const TrackedRun run = RunTrackedChecks(checks, store.get(), context, observer);
    EXPECT_FALSE(run.interrupted);
    EXPECT_TRUE(run.stopped);
    ASSERT_EQ(run.results.size(), 1u);
    EXPECT_EQ(Stored().size(), 1u);
}

// With no store the checks still run and each result says its record was not kept. The fixture's
// own store stays empty.
TEST_F(TrackedRunTest, WithoutAStoreEveryCheckStillRunsAndSaysItWasNotKept) {
    const std::vector<TrackedCheck> checks{Check("a"), Check("b")};
    const TrackedRun run = RunTrackedChecks(checks, nullptr, context);
    ASSERT_EQ(run.results.size(), 2u);
    for (const auto& result : run.results) {
        EXPECT_FALSE(result.recorded.ok());
    }
    EXPECT_TRUE(Stored().empty());
}

}  // namespace
}  // namespace velmora::checks
