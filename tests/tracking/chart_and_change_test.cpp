// The chart's model and the change column, worked out from histories.
#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <vector>

#include "tests/tracking/store_fixture.h"
#include "tracking/chart_model.h"
#include "tracking/rank_change.h"

namespace velmora::tracking {
namespace {

using ranking::Outcome;
using testing::FoundRecord;
using testing::RecordOf;

constexpr int64_t kDay = 86400;

TEST(ChartModel, GapsAndFailuresSplitTheLinesAndSitOnTheEdge) {
    const std::vector<CheckRecord> history{
        FoundRecord(1 * kDay, 75),              // 0
        FoundRecord(2 * kDay, 61),              // 1
        RecordOf(Outcome::Failed, 3 * kDay),    // 2
        FoundRecord(4 * kDay, 58),              // 3
        RecordOf(Outcome::NotFound, 5 * kDay),  // 4
        RecordOf(Outcome::Stopped, 6 * kDay),   // 5
        FoundRecord(7 * kDay, 130),             // 6
        FoundRecord(8 * kDay, 12),              // 7
        FoundRecord(9 * kDay, 3),               // 8
    };
    const ChartModel model = BuildChartModel(history);

    using Run = std::vector<ChartPoint>;
    EXPECT_EQ(model.runs, (std::vector<Run>{
                              {{1 * kDay, 75, 0}, {2 * kDay, 61, 1}},
                              {{4 * kDay, 58, 3}},
                              {{7 * kDay, 130, 6}, {8 * kDay, 12, 7}, {9 * kDay, 3, 8}},
                          }));
    EXPECT_EQ(model.markers, (std::vector<ChartMarker>{
                                 {3 * kDay, MarkerKind::Failed, 2},
                                 {5 * kDay, MarkerKind::NotFound, 4},
                                 {6 * kDay, MarkerKind::Stopped, 5},
                             }));
    // 60 products a page; the deepest rank, 130, lies on page 3.
    EXPECT_EQ(model.pageBoundaries, (std::vector<int64_t>{60, 120, 180}));
    EXPECT_EQ(model.edgeRank, 210);
    EXPECT_EQ(model.firstUtc, 1 * kDay);
    EXPECT_EQ(model.lastUtc, 9 * kDay);
}

TEST(ChartModel, PageBoundariesFollowTheLatestFoundPagesProductCount) {
    std::vector<CheckRecord> history{FoundRecord(kDay, 70), FoundRecord(2 * kDay, 50)};
    history[1].pageProducts = 30;
    history.push_back(RecordOf(Outcome::Failed, 3 * kDay, 0, 0));  // a failed page has none
    const ChartModel model = BuildChartModel(history);
    EXPECT_EQ(model.pageBoundaries, (std::vector<int64_t>{30, 60, 90}));
    EXPECT_EQ(model.edgeRank, 105);
}

TEST(ChartModel, AHistoryWithoutAFoundCheckHasOnlyMarkers) {
    const std::vector<CheckRecord> history{RecordOf(Outcome::NotFound, kDay),
                                           RecordOf(Outcome::Failed, 2 * kDay)};
    const ChartModel model = BuildChartModel(history);
    EXPECT_TRUE(model.runs.empty());
    EXPECT_TRUE(model.pageBoundaries.empty());
    EXPECT_EQ(model.markers.size(), 2u);
    EXPECT_EQ(model.edgeRank, 1);
    EXPECT_TRUE(BuildChartModel({}).markers.empty());
}

struct ChangeCase {
    const char* name;
    std::vector<CheckRecord> history;
    RankChange change;
    const char* text;
};

// A failing case names itself.
inline void PrintTo(const ChangeCase& c, std::ostream* os) {
    *os << c.name;
}

class RankChangeCases : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(RankChangeCases, ComparesTheLatestWithTheLastFound) {
    const RankChange change = ChangeOfHistory(GetParam().history);
    EXPECT_EQ(change, GetParam().change);
    EXPECT_EQ(ChangeText(change), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RankChangeCases,
    ::testing::Values(
        ChangeCase{"NoRecords", {}, {ChangeKind::None, 0}, ""},
        ChangeCase{"FirstFound", {FoundRecord(1, 40)}, {ChangeKind::New, 0}, "new"},
        ChangeCase{"Up", {FoundRecord(1, 40), FoundRecord(2, 37)}, {ChangeKind::Up, 3}, "↑3"},
        ChangeCase{"Down", {FoundRecord(1, 40), FoundRecord(2, 52)}, {ChangeKind::Down, 12}, "↓12"},
        ChangeCase{"Same", {FoundRecord(1, 40), FoundRecord(2, 40)}, {ChangeKind::Same, 0}, "="},
        ChangeCase{"UpAcrossAFailure",
                   {FoundRecord(1, 40), RecordOf(Outcome::Failed, 2), FoundRecord(3, 30)},
                   {ChangeKind::Up, 10},
                   "↑10"},
        ChangeCase{"FoundAgainAfterNotFound",
                   {FoundRecord(1, 40), RecordOf(Outcome::NotFound, 2), FoundRecord(3, 45)},
                   {ChangeKind::Down, 5},
                   "↓5"},
        ChangeCase{"NewAfterNotFound",
                   {RecordOf(Outcome::NotFound, 1), FoundRecord(2, 9)},
                   {ChangeKind::New, 0},
                   "new"},
        ChangeCase{"Lost",
                   {FoundRecord(1, 40), RecordOf(Outcome::NotFound, 2)},
                   {ChangeKind::Lost, 0},
                   "lost"},
        ChangeCase{"NeverFound", {RecordOf(Outcome::NotFound, 1)}, {ChangeKind::None, 0}, ""},
        ChangeCase{"FailedIsNotLost",
                   {FoundRecord(1, 40), RecordOf(Outcome::Failed, 2)},
                   {ChangeKind::Uncertain, 0},
                   ""},
        ChangeCase{"StoppedIsNotLost",
                   {FoundRecord(1, 40), RecordOf(Outcome::Stopped, 2)},
                   {ChangeKind::Uncertain, 0},
                   ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RankChange, ThePairFromTheStoreGivesTheSameAsTheHistory) {
    const CheckRecord before = FoundRecord(1, 40);
    const CheckRecord latest = FoundRecord(3, 37);
    EXPECT_EQ(ChangeAgainstLastFound(&latest, &before), (RankChange{ChangeKind::Up, 3}));
    EXPECT_EQ(ChangeAgainstLastFound(nullptr, &before), RankChange{});
}

}  // namespace
}  // namespace velmora::tracking
