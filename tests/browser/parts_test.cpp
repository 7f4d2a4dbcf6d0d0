// The browser engine's parts that need no engine: when a page counts as
// settled, how Chromium's errors read, and cookies between Qt and the jar.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "browser/cookie_bridge.h"
#include "browser/page_loader.h"
#include "browser/settle_watch.h"

namespace velmora::browser {
namespace {

using namespace std::chrono_literals;

struct SettleCase {
    const char* name;
    std::vector<PageLook> looks;  // one every 100 ms
    SettleState last;
};

class SettleWatchTest : public ::testing::TestWithParam<SettleCase> {};

TEST_P(SettleWatchTest, DecidesFromTheLooksInOrder) {
    SettleWatch watch(1000ms);
    SettleState state = SettleState::Building;
    std::chrono::milliseconds since{0};
    for (const PageLook& look : GetParam().looks) {
        ASSERT_EQ(state, SettleState::Building) << "decided before the last look";
        state = watch.Look(look, since);
        since += 100ms;
    }
    EXPECT_EQ(state, GetParam().last);
}

INSTANTIATE_TEST_SUITE_P(
    Looks, SettleWatchTest,
    ::testing::Values(
        SettleCase{"StillAtTheBottomThreeTimes",
                   {{30, false, true}, {60, true, true}, {60, true, true}, {60, true, true}},
                   SettleState::Settled},
        // The lazy half arrives after the first look at the bottom: counting starts over.
        SettleCase{"GrowsAtTheBottom",
                   {{30, true, true}, {30, true, true}, {60, true, true}, {60, true, true}},
                   SettleState::Building},
        SettleCase{"NotYetScrolledDown",
                   {{60, false, true}, {60, false, true}, {60, false, true}, {60, false, true}},
                   SettleState::Building},
        SettleCase{"DocumentStillLoading",
                   {{60, true, false}, {60, true, false}, {60, true, false}},
                   SettleState::Building},
        // A page with no product at all settles too: its kind is named from it.
        SettleCase{"EmptyButStill",
                   {{0, true, true}, {0, true, true}, {0, true, true}},
                   SettleState::Settled},
        SettleCase{"ChangingPastTheBound",
                   {{1, true, true},
                    {2, true, true},
                    {3, true, true},
                    {4, true, true},
                    {5, true, true},
                    {6, true, true},
                    {7, true, true},
                    {8, true, true},
                    {9, true, true},
                    {10, true, true},
                    {11, true, true}},
                   SettleState::Unsettled}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NetErrors, ReadAsTheFailuresTheStatusLineNames) {
    const struct {
        int code;
        web::FetchFailure failure;
    } cases[] = {
        {-105, web::FetchFailure::Dns},         {-102, web::FetchFailure::Refused},
        {-130, web::FetchFailure::Refused},     {-7, web::FetchFailure::Timeout},
        {-118, web::FetchFailure::Timeout},     {-310, web::FetchFailure::RedirectLoop},
        {-202, web::FetchFailure::Tls},         {-107, web::FetchFailure::Tls},
        {-300, web::FetchFailure::BadAddress},  {-3, web::FetchFailure::Cancelled},
        {-330, web::FetchFailure::BadEncoding}, {-324, web::FetchFailure::Network},
        {-101, web::FetchFailure::Network},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FailureOfNetError(c.code), c.failure) << c.code;
    }
}

TEST(CookieBridge, EveryFieldSurvivesTheWayToTheJarAndBack) {
    const web::JarCookie cookies[] = {
        {".jd.com", true, "/", false, true, 1893456000, "pt_key", "AAJk-x_9"},
        {"search.jd.com", false, "/s", true, false, 0, "session", "v=1"},
    };
    for (const web::JarCookie& cookie : cookies) {
        const QNetworkCookie qt = NetworkCookieOf(cookie);
        EXPECT_EQ(JarCookieOf(qt), cookie) << cookie.name;
    }
    EXPECT_EQ(OriginOf(cookies[0]).toString().toStdString(), "http://jd.com/");
    EXPECT_EQ(OriginOf(cookies[1]).toString().toStdString(), "https://search.jd.com/");
}

}  // namespace
}  // namespace velmora::browser
