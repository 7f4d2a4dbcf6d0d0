// The browser engine's parts that need no engine: when a page counts as
// settled, the browser it presents, how Chromium's errors read, cookies
// between Qt and the jar, and which proxy addresses the engine can use.
#include <gtest/gtest.h>

#include <ostream>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "browser/browser_identity.h"
#include "browser/cookie_bridge.h"
#include "browser/engine_environment.h"
#include "browser/list_replies.h"
#include "browser/page_loader.h"
#include "browser/settle_watch.h"
#include "marketplace_double/fake_marketplace.h"
#include "marketplace_double/replies.h"
#include "web/http_client.h"
#include "web/proxy_route.h"

namespace velmora::browser {
namespace {

using namespace std::chrono_literals;

struct SettleCase {
    const char* name;
    std::vector<PageLook> looks;  // one every 100 ms
    SettleState last;
};

// A failing case names itself.
inline void PrintTo(const SettleCase& c, std::ostream* os) {
    *os << c.name;
}

class SettleWatchTest : public ::testing::TestWithParam<SettleCase> {};

TEST_P(SettleWatchTest, DecidesFromTheLooksInOrder) {
    SettleWatch watch(1000ms, 500ms);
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
        // A page with no product at all settles too, once its script had time
        // to ask for a list: its kind is named from it.
        SettleCase{"EmptyButStill",
                   {{0, true, true},
                    {0, true, true},
                    {0, true, true},
                    {0, true, true},
                    {0, true, true},
                    {0, true, true}},
                   SettleState::Settled},
        SettleCase{
            "EmptyAndStillBeforeTheHold",
            {{0, true, true}, {0, true, true}, {0, true, true}, {0, true, true}, {0, true, true}},
            SettleState::Building},
        // A list built by script after the page loaded: the count starts over.
        SettleCase{"CardsArriveWhileEmpty",
                   {{0, true, true},
                    {0, true, true},
                    {0, true, true},
                    {0, true, true},
                    {30, true, true},
                    {60, true, true},
                    {60, true, true},
                    {60, true, true}},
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

struct IdentityCase {
    const char* name;
    const char* engineDefault;
    const char* userAgent;
    const char* platform;
    const char* brandsHeader;
};

// A failing case names itself.
inline void PrintTo(const IdentityCase& c, std::ostream* os) {
    *os << c.name;
}

class ChromeIdentityTest : public ::testing::TestWithParam<IdentityCase> {};

TEST_P(ChromeIdentityTest, NamesChromeOfTheEnginesReleaseOnItsPlatform) {
    const BrowserIdentity identity = ChromeIdentityOf(QString::fromLatin1(GetParam().engineDefault),
                                                      QStringLiteral("102.0.5005.177"));
    EXPECT_EQ(identity.userAgent.toStdString(), GetParam().userAgent);
    EXPECT_EQ(identity.platform.toStdString(), GetParam().platform);
    EXPECT_EQ(BrandsHeader(identity).toStdString(), GetParam().brandsHeader);
    EXPECT_EQ(identity.fullVersion.toStdString(), "102.0.5005.177");
}

INSTANTIATE_TEST_SUITE_P(
    Defaults, ChromeIdentityTest,
    ::testing::Values(
        IdentityCase{"EngineOnLinux",
                     "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
                     "QtWebEngine/6.4.2 Chrome/102.0.5005.177 Safari/537.36",
                     "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
                     "Chrome/102.0.0.0 Safari/537.36",
                     "Linux",
                     R"(" Not A;Brand";v="99", "Chromium";v="102", "Google Chrome";v="102")"},
        IdentityCase{"HeadlessBuild",
                     "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
                     "HeadlessChrome/102.0.5005.177 Safari/537.36",
                     "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
                     "Chrome/102.0.0.0 Safari/537.36",
                     "Linux",
                     R"(" Not A;Brand";v="99", "Chromium";v="102", "Google Chrome";v="102")"},
        IdentityCase{"EngineOnWindows",
                     "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like "
                     "Gecko) QtWebEngine/6.4.2 Chrome/102.0.5005.177 Safari/537.36",
                     "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like "
                     "Gecko) Chrome/102.0.0.0 Safari/537.36",
                     "Windows",
                     R"(" Not A;Brand";v="99", "Chromium";v="102", "Google Chrome";v="102")"},
        // The brands' order and the greasy brand's spelling follow the major version.
        IdentityCase{"OlderRelease",
                     "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, "
                     "like Gecko) QtWebEngine/6.3.0 Chrome/101.0.4951.64 Safari/537.36",
                     "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, "
                     "like Gecko) Chrome/101.0.0.0 Safari/537.36",
                     "macOS",
                     R"("Google Chrome";v="101", "Chromium";v="101", ";Not A Brand";v="99")"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ChromeIdentity, AnAgentNamingNoChromeGetsNoBrandsRatherThanMadeUpOnes) {
    const BrowserIdentity identity =
        ChromeIdentityOf(QStringLiteral("Mozilla/5.0 (X11; Linux x86_64)"), QString());
    EXPECT_EQ(identity.major, 0);
    EXPECT_TRUE(identity.brands.isEmpty());
    EXPECT_TRUE(BrandsHeader(identity).isEmpty());
}

TEST(AcceptLanguage, IsBuiltAsChromeBuildsItFromTheSellersLanguages) {
    const struct {
        QStringList languages;
        const char* header;
    } cases[] = {
        {{QStringLiteral("zh-CN")}, "zh-CN,zh;q=0.9"},
        {{QStringLiteral("zh-Hans-CN"), QStringLiteral("zh-CN"), QStringLiteral("zh")},
         "zh-CN,zh;q=0.9"},
        {{QStringLiteral("zh_CN"), QStringLiteral("en-US")}, "zh-CN,zh;q=0.9,en-US;q=0.8,en;q=0.7"},
        {{QStringLiteral("C")}, "en-US,en;q=0.9"},
        {{}, "en-US,en;q=0.9"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AcceptLanguageOf(c.languages).toStdString(), c.header)
            << c.languages.join(QLatin1Char(' ')).toStdString();
    }
}

TEST(IdentityScript, CarriesTheBrandsAndTheFullVersionForThePage) {
    const BrowserIdentity identity = ChromeIdentityOf(
        QStringLiteral("Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
                       "QtWebEngine/6.4.2 Chrome/102.0.5005.177 Safari/537.36"),
        QStringLiteral("102.0.5005.177"));
    const std::string script = IdentityScript(identity).toStdString();
    EXPECT_NE(script.find(R"({"brand":"Google Chrome","version":"102"})"), std::string::npos);
    EXPECT_NE(script.find(R"({"brand":"Google Chrome","version":"102.0.5005.177"})"),
              std::string::npos);
    EXPECT_NE(script.find(R"("platform":"Linux")"), std::string::npos);
}

TEST(ListedSkus, KeepOnlyWholeNumbersInTheirOrder) {
    const struct {
        const char* answer;
        std::vector<std::string> skus;
    } cases[] = {
        {"", {}},
        {"100012043978", {"100012043978"}},
        {"3,1,2", {"3", "1", "2"}},
        // The page's own text: whatever is not a SKU is left out, not passed on.
        {"1,,2,<b>,3a, 4,5", {"1", "2", "5"}},
        {",", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseListedSkus(c.answer), c.skus) << c.answer;
    }
    // The hand-over's name is the same in both scripts and drawn, not fixed.
    const std::string capture = ListReplyCaptureScript();
    const std::string read = ListedSkusScript();
    const std::size_t quote = read.find("window['") + 8;
    const std::string name = read.substr(quote, read.find('\'', quote) - quote);
    EXPECT_EQ(name.size(), 13u) << read;
    EXPECT_NE(capture.find("'" + name + "'"), std::string::npos);
}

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

// The process's route is left as a test program starts: direct.
class ProxyRouteFixture {
  protected:
    ~ProxyRouteFixture() { EXPECT_EQ(UseProxyRoute(std::nullopt), RouteState::Applied); }
};

struct RouteCase {
    const char* name;
    std::optional<std::string> proxy;
    RouteState state;
};

// A failing case names itself.
inline void PrintTo(const RouteCase& c, std::ostream* os) {
    *os << c.name;
}

class ProxyRouteTest : public ::testing::TestWithParam<RouteCase>, ProxyRouteFixture {};

TEST_P(ProxyRouteTest, IsAppliedOnlyWhenItsAddressCanBeRead) {
    EXPECT_EQ(UseProxyRoute(GetParam().proxy), GetParam().state);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, ProxyRouteTest,
    ::testing::Values(RouteCase{"None", std::nullopt, RouteState::Applied},
                      RouteCase{"Http", "http://127.0.0.1:3128", RouteState::Applied},
                      RouteCase{"Socks", "socks5://127.0.0.1:1080", RouteState::Applied},
                      RouteCase{"UnclosedBracket", "http://[::1:3128", RouteState::Unusable},
                      RouteCase{"NoHost", "http://:3128", RouteState::Unusable},
                      RouteCase{"PortOutOfRange", "http://127.0.0.1:99999", RouteState::Unusable},
                      RouteCase{"BlankInTheHost", "http://proxy host:3128", RouteState::Unusable}),
    [](const auto& info) { return std::string(info.param.name); });

class UnusableProxyTest : public ::testing::TestWithParam<const char*>, ProxyRouteFixture {};

// The plain client, given the same proxy, fails the same way: the seller
// reads one reason whichever way the pages are fetched.
TEST_P(UnusableProxyTest, FailsAsThePlainClientFailsOnIt) {
    ASSERT_EQ(UseProxyRoute(GetParam()), RouteState::Unusable);
    velmora::testing::FakeMarketplace server;
    server.Serve("/Search", velmora::testing::HtmlReply("<html></html>"));
    web::HttpClientOptions options;
    options.connectTimeout = std::chrono::seconds(5);
    options.proxy = web::ProxyRoute{GetParam(), GetParam(), {}};
    web::HttpClient client(options);
    const web::FetchResult result = client.Fetch({server.BaseUrl() + "/Search"});
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.failure, kUnusableProxyFailure) << web::FetchFailureName(result.failure);
    EXPECT_TRUE(server.Requests().empty());
}

INSTANTIATE_TEST_SUITE_P(Addresses, UnusableProxyTest,
                         ::testing::Values("http://[::1:3128", "http://:3128",
                                           "http://127.0.0.1:99999", "http://proxy host:3128"));

}  // namespace
}  // namespace velmora::browser
