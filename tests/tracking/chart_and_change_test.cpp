// The chart's model and the change column, worked out from histories.
#include <gtest/gtest.h>

#include <ostream>
#include <set>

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

// Seconds in a day; the histories below put one record on each day.
constexpr int64_t kDay = 86400;

TEST(ChartModel, GapsAndFailuresSplitTheLinesAndSitInBandsBelowThePages) {
    // The index after each record is the one its point or marker carries back.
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
    // Only found records draw lines, and any other outcome ends the current run, so records 0–1, 3
    // and 6–8 make three runs; each point holds its time, rank and history index.
    EXPECT_EQ(model.runs, (std::vector<Run>{
                              {{1 * kDay, 75, 0}, {2 * kDay, 61, 1}},
                              {{4 * kDay, 58, 3}},
                              {{7 * kDay, 130, 6}, {8 * kDay, 12, 7}, {9 * kDay, 3, 8}},
                          }));
    // Each record that was not found becomes a marker at its own time and keeps its kind and
    // index; the Stopped record keeps its own kind rather than being counted as Failed.
    EXPECT_EQ(model.markers, (std::vector<ChartMarker>{
                                 {3 * kDay, MarkerKind::Failed, 2},
                                 {5 * kDay, MarkerKind::NotFound, 4},
                                 {6 * kDay, MarkerKind::Stopped, 5},
                             }));
    // 60 products a page; the deepest rank, 130, lies on page 3. Each band
    // lies an eighth of the pages' height (22.5 ranks) below the one above.
    EXPECT_EQ(model.pagesShown, 3);
    // Page ticks fall on each page's first rank, 60·(p − 1) + 1, giving 1, 61 and 121; three pages
    // span 180 ranks, so the not-found band sits at 180 + 22.5 = 202.5 and the failed band another
    // 22.5 lower, at 225.
    EXPECT_EQ(
        model.rankTicks,
        (std::vector<ChartTick>{
            {1, "第1页"}, {61, "第2页"}, {121, "第3页"}, {202.5, "未上榜"}, {225, "检查失败"}}));
    EXPECT_EQ(MarkerRank(model, MarkerKind::NotFound), 202.5);
    EXPECT_EQ(MarkerRank(model, MarkerKind::Failed), 225);
    // Stopped markers share the failed band.
    EXPECT_EQ(MarkerRank(model, MarkerKind::Stopped), 225);
    // The rank axis reaches past the first page's top and past the lowest band.
    EXPECT_LT(model.rankAxisTop, 1);
    EXPECT_GT(model.rankAxisBottom, 225);
    EXPECT_EQ(model.firstUtc, 1 * kDay);
    EXPECT_EQ(model.lastUtc, 9 * kDay);
    // The time axis covers every record, from first to last.
    EXPECT_LE(model.timeAxisFrom, model.firstUtc);
    EXPECT_GE(model.timeAxisTo, model.lastUtc);
}

TEST(ChartModel, PagesFollowTheLatestFoundPagesProductCount) {
    std::vector<CheckRecord> history{FoundRecord(kDay, 70), FoundRecord(2 * kDay, 50)};
    // Only the later found record gets the smaller page; the first keeps what FoundRecord gives.
    history[1].pageProducts = 30;
    history.push_back(RecordOf(Outcome::Failed, 3 * kDay, 0, 0));  // a failed page has none
    // Record 1, the latest found, sets 30 and the later failure is passed over, so rank 70 needs
    // ceil(70 / 30) = 3 pages and page 3 starts at 2 · 30 + 1 = 61.
    const ChartModel model = BuildChartModel(history);
    EXPECT_EQ(model.pageProducts, 30);
    EXPECT_EQ(model.pagesShown, 3);
    EXPECT_EQ(model.rankTicks.front(), (ChartTick{1, "第1页"}));
    EXPECT_EQ(model.rankTicks[2], (ChartTick{61, "第3页"}));
    EXPECT_EQ(model.notFoundRank, 0);  // no band without a check to put in it
    // Three pages of 30 end at rank 90, so the failed band lies below that.
    EXPECT_GT(model.failedRank, 90);
}

// Checks that never found the product once drew their markers at rank 1, the
// top of the chart, and labelled the axis 1, 1, 2, 2, 3.
TEST(ChartModel, WithoutAFoundCheckTheMarkersStayBelowAWholePage) {
    const std::vector<CheckRecord> history{RecordOf(Outcome::NotFound, kDay),
                                           RecordOf(Outcome::NotFound, kDay + 60),
                                           RecordOf(Outcome::Failed, kDay + 120)};
    const ChartModel model = BuildChartModel(history);
    EXPECT_TRUE(model.runs.empty());
    EXPECT_EQ(model.markers.size(), 3u);
    EXPECT_EQ(model.pagesShown, 1);
    EXPECT_GT(model.notFoundRank, kDefaultPageProducts);
    // With one page of 60 ranks, the bands fall an eighth of that, 7.5, apart: not found at 67.5
    // and failed at 75.
    EXPECT_GT(model.failedRank, model.notFoundRank);
    // One page: ranked by rank, whole numbers, none repeated.
    EXPECT_EQ(model.rankTicks, (std::vector<ChartTick>{{1, "1"},
                                                       {10, "10"},
                                                       {20, "20"},
                                                       {30, "30"},
                                                       {40, "40"},
                                                       {50, "50"},
                                                       {60, "60"},
                                                       {67.5, "未上榜"},
                                                       {75, "检查失败"}}));
    // An empty history builds without markers.
    EXPECT_TRUE(BuildChartModel({}).markers.empty());
}

TEST(ChartModel, ManyPagesAreLabelledAtRoundSteps) {
    // Rank 2950 at 60 a page needs ceil(2950 / 60) = 50 pages.
    const ChartModel model = BuildChartModel(std::vector<CheckRecord>{FoundRecord(kDay, 2950)});
    EXPECT_EQ(model.pagesShown, 50);
    std::vector<std::string> labels;
    for (const ChartTick& tick : model.rankTicks) {
        labels.push_back(tick.label);
    }
    // Fifty pages are labelled at every fifth page, ten ticks in all, and page 6 starts at rank 5
    // · 60 + 1 = 301.
    EXPECT_EQ(labels, (std::vector<std::string>{"第1页", "第6页", "第11页", "第16页", "第21页",
                                                "第26页", "第31页", "第36页", "第41页", "第46页"}));
    EXPECT_EQ(model.rankTicks[1].value, 301);
}

struct TimeTickCase {
    const char* name;
    int64_t from;  // UTC seconds
    int64_t to;
    std::vector<std::string> labels;  // in UTC+8
};

inline void PrintTo(const TimeTickCase& c, std::ostream* os) {
    *os << c.name;
}

class TimeTickCases : public ::testing::TestWithParam<TimeTickCase> {};

// 2024-05-01 00:00 in UTC+8.
constexpr int64_t kMay1 = 1714492800;
// UTC+8 as an offset in seconds, 28800.
constexpr int32_t kUtc8 = 8 * 3600;

TEST_P(TimeTickCases, FallOnWholeLocalStepsWithLabelsThatNeverRepeat) {
    const TimeTickCase& c = GetParam();
    // At most seven ticks are asked for, in UTC+8; every tick must lie inside the span.
    const std::vector<ChartTick> ticks = TimeTicks(c.from, c.to, kUtc8, 7);
    std::vector<std::string> labels;
    for (const ChartTick& tick : ticks) {
        EXPECT_GE(tick.value, static_cast<double>(c.from));
        EXPECT_LE(tick.value, static_cast<double>(c.to));
        labels.push_back(tick.label);
    }
    EXPECT_EQ(labels, c.labels);
}

// Steps grow with the span: ten minutes over an hour, two hours over twelve, six hours over a day,
// whole days over a week and 14 days over two months. Ticks start at the first whole step inside
// the span, so 08:05 gives 10:00 first. Month and day are added once the span crosses midnight,
// and the year once it crosses a new year.
INSTANTIATE_TEST_SUITE_P(
    Spans, TimeTickCases,
    ::testing::Values(
        // Three checks within a minute once read "11:49" three times.
        TimeTickCase{"AnHourAroundChecksMinutesApart",
                     kMay1 + 11 * 3600 + 20 * 60,
                     kMay1 + 12 * 3600 + 20 * 60,
                     {"11:20", "11:30", "11:40", "11:50", "12:00", "12:10", "12:20"}},
        TimeTickCase{"HoursWithinADay",
                     kMay1 + 8 * 3600 + 5 * 60,
                     kMay1 + 20 * 3600,
                     {"10:00", "12:00", "14:00", "16:00", "18:00", "20:00"}},
        TimeTickCase{"HoursAcrossMidnightCarryTheDate",
                     kMay1 + 20 * 3600,
                     kMay1 + 44 * 3600,
                     {"05-02 00:00", "05-02 06:00", "05-02 12:00", "05-02 18:00"}},
        TimeTickCase{"AWeekByDays",
                     kMay1 + 12 * 3600,
                     kMay1 + 6 * kDay + 12 * 3600,
                     {"05-02", "05-03", "05-04", "05-05", "05-06", "05-07"}},
        TimeTickCase{
            "TwoMonthsByWeeks", kMay1, kMay1 + 60 * kDay, {"05-09", "05-23", "06-06", "06-20"}},
        TimeTickCase{"AcrossANewYearTheYearIsShown",
                     kMay1 + 200 * kDay,
                     kMay1 + 260 * kDay,
                     {"2024-11-21", "2024-12-05", "2024-12-19", "2025-01-02", "2025-01-16"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ChartModel, TimeTickLabelsAreUniqueForAnySpan) {
    // Spans grow from a minute to four years by × 1.5 + 7 seconds, starting 1234 s past local
    // midnight; each must give one to seven ticks with no label repeated, and the span is printed
    // with any failure.
    for (int64_t span = 60; span < 4 * 365 * kDay; span = span * 3 / 2 + 7) {
        const std::vector<ChartTick> ticks = TimeTicks(kMay1 + 1234, kMay1 + 1234 + span, kUtc8, 7);
        ASSERT_FALSE(ticks.empty()) << span;
        ASSERT_LE(ticks.size(), 7u) << span;
        std::set<std::string> seen;
        for (const ChartTick& tick : ticks) {
            EXPECT_TRUE(seen.insert(tick.label).second) << tick.label << " twice over " << span;
        }
    }
}

// The expected change and the text ChangeText makes of it; an empty text means nothing is shown.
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

// A lower rank is better, so 40 to 37 is Up 3. A failed or stopped latest check says nothing of
// the rank and gives Uncertain with no text; only a NotFound after a found record is Lost. A first
// found record, even after NotFound ones, is New, and a history with nothing found gives None.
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
    // The store hands over the latest record and the last found before it as pointers; this pair
    // must give the same Up 3 as the history 40 then 37.
    EXPECT_EQ(ChangeAgainstLastFound(&latest, &before), (RankChange{ChangeKind::Up, 3}));
    // Without a latest record, the result is a value-initialised RankChange.
    EXPECT_EQ(ChangeAgainstLastFound(nullptr, &before), RankChange{});
}

}  // namespace
}  // namespace velmora::tracking
