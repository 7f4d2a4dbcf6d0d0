/*
 * Tests the LoadWatch and SignInSessions rules from today_rules. LoadWatch cases are table-driven:
 * each row replays its loads in order against one fresh watch and checks every TooSoon answer. The
 * session tests check token shape, expiry exactly at kSessionLength, that ending one session
 * leaves others alive, and that tokens don't repeat.
 */
#include "demo/today_rules.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace velmora::demo {
namespace {

using std::chrono::milliseconds;

// A default-constructed steady_clock point, so every load time is just a millisecond offset from
// it.
const std::chrono::steady_clock::time_point kStart{};

// One TooSoon call: the client, its offset from kStart, and the expected answer.
struct Load {
    const char* client;
    int atMs;
    bool tooSoon;
};

struct LoadCase {
    const char* name;
    std::vector<Load> loads;
};

// Lets gtest print a failing row by its name.
void PrintTo(const LoadCase& row, std::ostream* out) {
    *out << row.name;
}

class LoadWatchTest : public ::testing::TestWithParam<LoadCase> {};

// A row shares one watch, so each answer depends on earlier loads; in
// KeepsAskingWhileLoadsComeFast, 1200 is too soon only because the 600 load counted.
TEST_P(LoadWatchTest, AsksWhenAClientLoadsTwiceWithinASecond) {
    LoadWatch watch;
    for (const Load& load : GetParam().loads) {
        EXPECT_EQ(watch.TooSoon(load.client, kStart + milliseconds(load.atMs)), load.tooSoon)
            << load.client << " at " << load.atMs << " ms";
    }
}

// ClockGoingBack expects a load at 4000 after one at 5000 to count as too soon.
INSTANTIATE_TEST_SUITE_P(
    Today, LoadWatchTest,
    ::testing::Values(
        LoadCase{"FirstLoad", {{"a", 0, false}}},
        LoadCase{"JustUnderASecond", {{"a", 0, false}, {"a", 999, true}}},
        LoadCase{"ASecondApart", {{"a", 0, false}, {"a", 1000, false}, {"a", 2500, false}}},
        // A load answered with the verification page counts too: loading on fast
        // keeps being answered with it.
        LoadCase{"KeepsAskingWhileLoadsComeFast",
                 {{"a", 0, false}, {"a", 600, true}, {"a", 1200, true}, {"a", 2200, false}}},
        LoadCase{"ClientsApart",
                 {{"a", 0, false}, {"b", 100, false}, {"a", 1000, false}, {"b", 1050, true}}},
        LoadCase{"ClockGoingBack", {{"a", 5000, false}, {"a", 4000, true}}}),
    [](const auto& info) { return std::string(info.param.name); });

// After Forget the next load passes, but one 10 ms later is too soon again.
TEST(LoadWatch, AForgottenClientStartsAfresh) {
    LoadWatch watch;
    EXPECT_FALSE(watch.TooSoon("a", kStart));
    watch.Forget("a");
    EXPECT_FALSE(watch.TooSoon("a", kStart + milliseconds(10)));
    EXPECT_TRUE(watch.TooSoon("a", kStart + milliseconds(20)));
}

// A fixed instant keeps expiry checks off the real clock.
const std::chrono::system_clock::time_point kNoon =
    std::chrono::sys_days{std::chrono::year{2024} / 6 / 1} + std::chrono::hours{12};

TEST(SignInSessions, ASessionLastsADayUntilItEnds) {
    SignInSessions sessions;
    const std::string token = sessions.Start("tester", kNoon);
    EXPECT_EQ(token.size(), 32u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
    EXPECT_EQ(sessions.UserOf(token, kNoon), "tester");
    // The session is still valid one second before kSessionLength elapses and invalid exactly at
    // it.
    EXPECT_EQ(sessions.UserOf(token, kNoon + kSessionLength - std::chrono::seconds(1)), "tester");
    EXPECT_EQ(sessions.UserOf(token, kNoon + kSessionLength), std::nullopt);
    // A well-formed token that was never issued is rejected, as is the empty string.
    EXPECT_EQ(sessions.UserOf("0123456789abcdef0123456789abcdef", kNoon), std::nullopt);
    EXPECT_EQ(sessions.UserOf("", kNoon), std::nullopt);

    const std::string other = sessions.Start("second", kNoon);
    sessions.End(token);
    EXPECT_EQ(sessions.UserOf(token, kNoon), std::nullopt);
    EXPECT_EQ(sessions.UserOf(other, kNoon), "second");
}

TEST(SignInSessions, EverySignInGetsATokenOfItsOwn) {
    SignInSessions sessions;
    std::set<std::string> tokens;
    for (int i = 0; i < 200; ++i) {
        tokens.insert(sessions.Start("tester", kNoon));
    }
    // 200 distinct entries mean no two starts produced the same token.
    EXPECT_EQ(tokens.size(), 200u);
}

}  // namespace
}  // namespace velmora::demo
