// The proxy route: what the environment says, and which proxy each address takes.
#include "web/proxy_route.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace velmora::web {

// Declared in the route's own namespace, outside the anonymous one, so googletest finds it by
// argument-dependent lookup and prints a failed route comparison as its two proxies and its
// no-proxy list.
void PrintTo(const ProxyRoute& route, std::ostream* out) {
    *out << "{http=" << route.httpProxy << " https=" << route.httpsProxy << " no=[";
    // Each entry is followed by a semicolon, so an empty list prints as no=[] while a list holding
    // one empty entry prints as no=[;], and the two stay apart in a failure message.
    for (const std::string& entry : route.noProxy) {
        *out << entry << ";";
    }
    *out << "]}";
}

namespace {

// One row of the environment table: a name that also becomes the test's name, the variables that
// are set, and the route expected from them.
struct EnvironmentCase {
    const char* name;
    // A variable missing from the map is unset; a variable present with a blank value is a
    // different case, covered by BlankCountsAsNotSet.
    std::map<std::string, std::string> environment;
    ProxyRoute route;
};

// A failing case names itself.
inline void PrintTo(const EnvironmentCase& c, std::ostream* os) {
    *os << c.name;
}

class ProxyEnvironmentTest : public ::testing::TestWithParam<EnvironmentCase> {};

TEST_P(ProxyEnvironmentTest, GivesTheRoute) {
    const auto& environment = GetParam().environment;
    // The code under test sees only this map through the lookup, never the process environment, so
    // rows cannot leak into each other or depend on the machine's own proxy settings.
    const auto lookup = [&](std::string_view name) -> std::optional<std::string> {
        const auto found = environment.find(std::string(name));
        // std::optional(found->second) deduces optional<std::string>, which matches the lambda's
        // declared return type in both branches of the conditional.
        return found == environment.end() ? std::nullopt : std::optional(found->second);
    };
    // The whole route is compared at once, so a wrong proxy and a wrong no-proxy list both fail
    // here.
    EXPECT_EQ(ProxyRouteFromEnvironment(lookup), GetParam().route);
}

INSTANTIATE_TEST_SUITE_P(
    Environments, ProxyEnvironmentTest,
    ::testing::Values(
        EnvironmentCase{"Nothing", {}, {}},
        EnvironmentCase{"HttpOnly",
                        {{"http_proxy", "http://127.0.0.1:8080"}},
                        {"http://127.0.0.1:8080", "", {}}},
        EnvironmentCase{"UpperCaseHttpIsIgnored", {{"HTTP_PROXY", "http://evil:1"}}, {}},
        EnvironmentCase{"HttpsEitherCase",
                        {{"HTTPS_PROXY", "http://upper:3128"}},
                        {"", "http://upper:3128", {}}},
        EnvironmentCase{"LowerCaseHttpsWins",
                        {{"https_proxy", "lower:3128"}, {"HTTPS_PROXY", "upper:3128"}},
                        {"", "lower:3128", {}}},
        EnvironmentCase{"AllProxyFillsTheGaps",
                        {{"http_proxy", "web:80"}, {"all_proxy", "socks5h://tunnel:1080"}},
                        {"web:80", "socks5h://tunnel:1080", {}}},
        EnvironmentCase{
            "UpperCaseAllProxy", {{"ALL_PROXY", "every:1"}}, {"every:1", "every:1", {}}},
        EnvironmentCase{"BlankCountsAsNotSet",
                        {{"http_proxy", "  "}, {"all_proxy", "fallback:1"}, {"https_proxy", ""}},
                        {"fallback:1", "fallback:1", {}}},
        EnvironmentCase{
            "SurroundingBlanksTrimmed", {{"http_proxy", " http://p:1 \n"}}, {"http://p:1", "", {}}},
        EnvironmentCase{
            "NoProxyListSplitAndLowered",
            {{"no_proxy", " .JD.com, localhost ,,127.0.0.1:8080 10.0.0.0/8\t[::1]"}},
            {"", "", {".jd.com", "localhost", "127.0.0.1:8080", "10.0.0.0/8", "[::1]"}}},
        EnvironmentCase{"UpperCaseNoProxy", {{"NO_PROXY", "*"}}, {"", "", {"*"}}},
        EnvironmentCase{"LowerCaseNoProxyWins",
                        {{"no_proxy", "a.com"}, {"NO_PROXY", "b.com"}},
                        {"", "", {"a.com"}}}),
    [](const auto& info) { return std::string(info.param.name); });

ProxyRoute Route(std::vector<std::string> noProxy) {
    return ProxyRoute{"127.0.0.1:3128", "https://secure-proxy:8443", std::move(noProxy)};
}

// One row of the address table: its name, the route, the address requested, and the proxy
// expected.
struct AddressCase {
    const char* name;
    ProxyRoute route;
    std::string url;
    std::optional<std::string> proxy;  // nothing: direct
};

// A failing case names itself.
inline void PrintTo(const AddressCase& c, std::ostream* os) {
    *os << c.name;
}

class ProxyForTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(ProxyForTest, GivesTheProxyOrDirect) {
    EXPECT_EQ(ProxyFor(GetParam().route, GetParam().url), GetParam().proxy);
}

constexpr const char* kViaHttp = "http://127.0.0.1:3128";
constexpr const char* kViaHttps = "https://secure-proxy:8443";

INSTANTIATE_TEST_SUITE_P(
    Addresses, ProxyForTest,
    ::testing::Values(
        AddressCase{"PlainHttpSchemeAdded", Route({}), "http://search.jd.com/Search?k=1", kViaHttp},
        AddressCase{"HttpsItsOwnProxy", Route({}), "https://passport.jd.com/new/login.aspx",
                    kViaHttps},
        AddressCase{"SchemeInCapitals", Route({}), "HTTP://search.jd.com/", kViaHttp},
        AddressCase{"LeadingBlanks", Route({}), "  http://search.jd.com/", kViaHttp},
        AddressCase{"NoProxyForTheScheme", ProxyRoute{"", "https://p:1", {}},
                    "http://search.jd.com/", std::nullopt},
        AddressCase{"NotHttp", Route({}), "ftp://search.jd.com/", std::nullopt},
        AddressCase{"NotAnAddress", Route({}), "search.jd.com/Search", std::nullopt},
        AddressCase{"DomainWithDotMatchesSubdomain", Route({".jd.com"}), "http://search.jd.com/",
                    std::nullopt},
        AddressCase{"DomainWithDotMatchesItself", Route({".jd.com"}), "http://jd.com/",
                    std::nullopt},
        AddressCase{"DomainWithoutDotMatchesSubdomain", Route({"jd.com"}),
                    "https://passport.jd.com/", std::nullopt},
        AddressCase{"DomainIsNoBareSuffix", Route({"jd.com"}), "http://notjd.com/", kViaHttp},
        AddressCase{"HostNamesMatchInAnyCase", Route({"search.jd.com"}), "http://SEARCH.JD.COM./",
                    std::nullopt},
        AddressCase{"OtherHostStillProxied", Route({"search.jd.com"}), "http://list.jd.com/",
                    kViaHttp},
        AddressCase{"PortOfTheEntryIgnored", Route({"search.jd.com:8080"}), "http://search.jd.com/",
                    std::nullopt},
        AddressCase{"PortOfTheAddressIgnored", Route({"127.0.0.1"}), "http://127.0.0.1:9/",
                    std::nullopt},
        AddressCase{"StarSendsAllDirect", Route({"*"}), "https://passport.jd.com/", std::nullopt},
        AddressCase{"Ipv4Range", Route({"127.0.0.0/8"}), "http://127.1.2.3/", std::nullopt},
        AddressCase{"Ipv4OutsideTheRange", Route({"10.0.0.0/8"}), "http://11.0.0.1/", kViaHttp},
        AddressCase{"AnAddressIsNoNameSuffix", Route({"0.1"}), "http://127.0.0.1/", kViaHttp},
        AddressCase{"AnAddressIsNotItsName", Route({"localhost"}), "http://127.0.0.1/", kViaHttp},
        AddressCase{"Ipv6InBrackets", Route({"[::1]"}), "http://[::1]:8080/", std::nullopt},
        AddressCase{"Ipv6Bare", Route({"::1"}), "http://[::1]/", std::nullopt},
        AddressCase{"Ipv6Range", Route({"fd00::/8"}), "http://[fd12:3456::1]/", std::nullopt},
        AddressCase{"DamagedEntriesSkipped", Route({"/8", "10.0.0.0/99", "[::1", "."}),
                    "http://10.1.1.1/", kViaHttp}),
    [](const auto& info) { return std::string(info.param.name); });

// ProxyForHost takes a scheme and host already split apart; the host may be bare or bracketed for
// IPv6, the scheme may be in any case, and ws gets no proxy, so the answer is direct.
TEST(ProxyForHost, TakesAHostReadElsewhere) {
    const ProxyRoute route = Route({".jd.com", "::1"});
    EXPECT_EQ(ProxyForHost(route, "https", "search.jd.com"), std::nullopt);
    EXPECT_EQ(ProxyForHost(route, "https", "::1"), std::nullopt);
    EXPECT_EQ(ProxyForHost(route, "https", "[::1]"), std::nullopt);
    EXPECT_EQ(ProxyForHost(route, "HTTPS", "example.com"), kViaHttps);
    EXPECT_EQ(ProxyForHost(route, "http", "example.com"), kViaHttp);
    EXPECT_EQ(ProxyForHost(route, "ws", "example.com"), std::nullopt);
}

}  // namespace
}  // namespace velmora::web
