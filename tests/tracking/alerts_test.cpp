// When the latest record of a tracked check alerts the seller.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/tracking/store_fixture.h"
#include "tracking/alerts.h"

namespace velmora::tracking {
namespace {

using ranking::Outcome;
using testing::FoundRecord;
using testing::RecordOf;

// The counter is shared by all calls and is not reset, so each Found record is one second later
// than the last one built; within a brace list, which is evaluated left to right, a case's found
// records rise in time.
CheckRecord Found(int64_t rank) {
    static int64_t time = 0;
    return FoundRecord(++time, rank);
}

// Every record built here has time 0, whatever its place in the history.
CheckRecord Of(Outcome outcome) {
    return RecordOf(outcome, 0);
}

// The history runs oldest first, and its last record is the one alerts are judged on; an empty
// alerts list expects no alert.
struct AlertCase {
    const char* name;
    AlertRules rules;
    std::vector<CheckRecord> history;
    std::vector<std::string> alerts;  // AlertText of each
};

// A failing case names itself.
inline void PrintTo(const AlertCase& c, std::ostream* os) {
    *os << c.name;
}

class AlertRulesCases : public ::testing::TestWithParam<AlertCase> {};

// Texts are compared in order, so DropAndLeaveTogether also fixes the drop alert ahead of the page
// alert.
TEST_P(AlertRulesCases, FireOnceAtTheCheckThatCrossesTheLine) {
    const AlertCase& c = GetParam();
    std::vector<std::string> texts;
    for (const Alert& alert : AlertsOf(c.rules, c.history)) {
        texts.push_back(AlertText(alert));
    }
    EXPECT_EQ(texts, c.alerts);
}

// The fields are drop places, pages and failures, in that order; a zero turns that rule off, as
// DropOff shows by staying quiet over a 50-place fall.
const AlertRules kDefaults;              // 10 places, pages off, 3 failures
const AlertRules kPages{0, 1, 0};        // only: leaves page 1
const AlertRules kEverything{10, 1, 2};  // all three at once

// A drop fires at the threshold itself: 40 to 49 is quiet, 40 to 50 fires. A drop is measured from
// the last found rank, so a failure in between still gives 65 − 40 = 25. The page rule fires only
// on the crossing: 70 then 75 stays quiet, a NotFound counts as leaving and a failure does not.
// The failure rule fires once, at the third failure in a row, and a Stopped record breaks the run.
INSTANTIATE_TEST_SUITE_P(
    Cases, AlertRulesCases,
    ::testing::Values(
        AlertCase{"NoHistory", kDefaults, {}, {}},
        AlertCase{"FirstFound", kDefaults, {Found(40)}, {}},
        AlertCase{"DropOfNine", kDefaults, {Found(40), Found(49)}, {}},
        AlertCase{"DropOfTen", kDefaults, {Found(40), Found(50)}, {"排名下降10位（40 → 50）"}},
        AlertCase{"RiseOfTwenty", kDefaults, {Found(40), Found(20)}, {}},
        AlertCase{"DropAcrossAFailure",
                  kDefaults,
                  {Found(40), Of(Outcome::Failed), Found(65)},
                  {"排名下降25位（40 → 65）"}},
        AlertCase{"DropOff", AlertRules{0, 0, 0}, {Found(40), Found(90)}, {}},
        AlertCase{"LeavesPageOne", kPages, {Found(40), Found(70)}, {"跌出前1页"}},
        AlertCase{
            "LeavesPageOneNotFound", kPages, {Found(40), Of(Outcome::NotFound)}, {"跌出前1页"}},
        AlertCase{"StaysOutside", kPages, {Found(40), Found(70), Found(75)}, {}},
        AlertCase{"AFailureSaysNothingOfThePages", kPages, {Found(40), Of(Outcome::Failed)}, {}},
        AlertCase{"LeavesAfterAFailure",
                  kPages,
                  {Found(40), Of(Outcome::Failed), Found(70)},
                  {"跌出前1页"}},
        AlertCase{
            "TwoFailures", kDefaults, {Found(40), Of(Outcome::Failed), Of(Outcome::Failed)}, {}},
        AlertCase{"ThirdFailureInARow",
                  kDefaults,
                  {Of(Outcome::Failed), Of(Outcome::Failed), Of(Outcome::Failed)},
                  {"连续3次检查失败"}},
        AlertCase{
            "FourthFailureIsNotToldAgain",
            kDefaults,
            {Of(Outcome::Failed), Of(Outcome::Failed), Of(Outcome::Failed), Of(Outcome::Failed)},
            {}},
        AlertCase{
            "AStopIsNoFailure",
            kDefaults,
            {Of(Outcome::Failed), Of(Outcome::Stopped), Of(Outcome::Failed), Of(Outcome::Failed)},
            {}},
        AlertCase{"DropAndLeaveTogether",
                  kEverything,
                  {Found(50), Found(75)},
                  {"排名下降25位（50 → 75）", "跌出前1页"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Pages and failure counts are printed from their own fields, while the places dropped come from
// the two ranks: 52 − 40 = 12.
TEST(AlertText, ScriptsGetTheSameInEnglish) {
    EXPECT_EQ(AlertTextEnglish({AlertKind::Dropped, 40, 52, 0, 0}), "dropped 12 places (40 -> 52)");
    EXPECT_EQ(AlertTextEnglish({AlertKind::LeftPages, 0, 0, 3, 0}), "left the first 3 pages");
    EXPECT_EQ(AlertTextEnglish({AlertKind::FailingInARow, 0, 0, 0, 3}), "failed 3 checks in a row");
}

}  // namespace
}  // namespace velmora::tracking
