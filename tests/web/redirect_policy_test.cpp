/*
 * Tests RedirectStaysOnMarketplace, which decides whether a redirect target may be followed given
 * the address the fetch started at and the configured MarketplaceHosts, and HopReferer, which
 * returns the referrer to send on a hop or nothing. One table runs the decision against
 * default-constructed hosts, which cover the real marketplace names, and another against loopback
 * hosts given by address and port. A separate test starts from an address typed by IP. Each row
 * names itself, so a change to the policy shows up as a named failing row.
 */
#include "web/redirect_policy.h"

#include <gtest/gtest.h>

#include <ostream>

#include <optional>
#include <string>

namespace velmora::web {
namespace {

// One redirect row: a name that becomes the test's name, the target, and whether following it is
// allowed.
struct RedirectCase {
    const char* name;
    std::string target;
    bool allowed;
};

// A failing case names itself.
inline void PrintTo(const RedirectCase& c, std::ostream* os) {
    *os << c.name;
}

// The real marketplace, with a fetch that started at a search page.
constexpr const char* kSearchStart = "http://search.jd.com/Search?keyword=a&page=1";

class RealHostsRedirectTest : public ::testing::TestWithParam<RedirectCase> {};

TEST_P(RealHostsRedirectTest, Decides) {
    // MarketplaceHosts{} is the default configuration, and the rows show it admits jd.com and any
    // subdomain of it, over http or https and on any port.
    EXPECT_EQ(RedirectStaysOnMarketplace(GetParam().target, kSearchStart, MarketplaceHosts{}),
              GetParam().allowed);
}

// Allowed are names under jd.com in any case, with a root dot or another port. Refused are
// look-alike suffixes such as eviljd.com, the marketplace name used as labels of another domain, a
// user-info part before @ that only looks like the host, the local machine by address, name or
// IPv6, schemes other than http and https, and an empty target.
INSTANTIATE_TEST_SUITE_P(
    Cases, RealHostsRedirectTest,
    ::testing::Values(
        RedirectCase{"SameHost", "http://search.jd.com/Search?keyword=b", true},
        RedirectCase{"SameHostOverHttps", "https://search.jd.com/Search?keyword=a", true},
        RedirectCase{"OtherConfiguredHost", "http://list.jd.com/list.html?cat=1", true},
        RedirectCase{"SignInOnASubdomain", "https://passport.jd.com/new/login.aspx", true},
        RedirectCase{"DeeperSubdomain", "https://a.b.jd.com/x", true},
        RedirectCase{"ParentDomainItself", "https://jd.com/", true},
        RedirectCase{"HostNameInCapitals", "HTTP://Item.JD.COM/1.html", true},
        RedirectCase{"NameWithRootDot", "http://item.jd.com./1.html", true},
        RedirectCase{"OtherPortOfAMarketplaceName", "http://search.jd.com:8080/", true},
        RedirectCase{"LookAlikeSuffix", "http://eviljd.com/", false},
        RedirectCase{"MarketplaceNameAsSubdomain", "http://jd.com.evil.example/", false},
        RedirectCase{"OtherHost", "http://tracker.example/collect", false},
        RedirectCase{"UserInfoDisguise", "http://search.jd.com@evil.example/", false},
        RedirectCase{"LocalMachine", "http://127.0.0.1:6379/", false},
        RedirectCase{"LocalhostName", "http://localhost/", false},
        RedirectCase{"IPv6Loopback", "http://[::1]/", false},
        RedirectCase{"FtpOnTheMarketplace", "ftp://search.jd.com/", false},
        RedirectCase{"FileScheme", "file:///etc/passwd", false},
        RedirectCase{"NotAnAddress", "", false}),
    [](const auto& info) { return info.param.name; });

// Tests and the demo configure hosts by IP address and port; the seller may type a
// category address on any host.
MarketplaceHosts LoopbackHosts() {
    MarketplaceHosts hosts;
    hosts.search = "http://127.0.0.1:5001";
    hosts.list = "http://127.0.0.1:5001";
    hosts.suggest = "http://127.0.0.1:5002";
    hosts.relational = "http://127.0.0.1:5002";
    return hosts;
}

// The fetch starts here, so shop.example is allowed though no configured host names it;
// TypedCategoryHost, with no port, shows that the start's port 8080 is not required for a host
// name.
constexpr const char* kTypedCategory = "http://shop.example:8080/list.html?cat=9&page=1";

class AddressHostsRedirectTest : public ::testing::TestWithParam<RedirectCase> {};

TEST_P(AddressHostsRedirectTest, Decides) {
    EXPECT_EQ(RedirectStaysOnMarketplace(GetParam().target, kTypedCategory, LoopbackHosts()),
              GetParam().allowed);
}

// Hosts given by address match on address and port with the scheme left free, so https to 5001
// passes while 5003 and the default port fail. The short form 127.1 reads as 127.0.0.1. A name
// taken from the start address matches only exactly, without subdomains, and with hosts configured
// the real search.jd.com is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, AddressHostsRedirectTest,
    ::testing::Values(
        RedirectCase{"ConfiguredAddressAndPort", "http://127.0.0.1:5001/Search?page=2", true},
        RedirectCase{"OtherConfiguredPort", "http://127.0.0.1:5002/relationalSearch", true},
        RedirectCase{"SameAddressOtherPort", "http://127.0.0.1:5003/", false},
        RedirectCase{"SameAddressDefaultPort", "http://127.0.0.1/", false},
        RedirectCase{"SameServiceOverHttps", "https://127.0.0.1:5001/", true},
        RedirectCase{"ShortFormOfTheAddress", "http://127.1:5001/", true},
        RedirectCase{"ShortFormOtherPort", "http://127.1:22/", false},
        RedirectCase{"OtherAddressSamePort", "http://10.0.0.1:5001/", false},
        RedirectCase{"TypedCategoryHost", "http://shop.example/list.html?cat=9&page=2", true},
        RedirectCase{"TypedCategoryHostOverHttps", "https://shop.example/list.html", true},
        RedirectCase{"SubdomainOfTheTypedHost", "http://www.shop.example/", false},
        RedirectCase{"RealMarketplaceNotConfigured", "http://search.jd.com/", false}),
    [](const auto& info) { return info.param.name; });

// Unlike a typed host name, a start address given by IP admits only that address with the same
// port: 8080 passes and 8081 is refused.
TEST(RedirectStaysOnMarketplace, TypedAddressByIpMustKeepItsPort) {
    const std::string start = "http://192.168.1.7:8080/list.html?cat=1";
    // The braced {} is a default-constructed MarketplaceHosts, the same configuration as the first
    // table.
    EXPECT_TRUE(RedirectStaysOnMarketplace("http://192.168.1.7:8080/next", start, {}));
    EXPECT_FALSE(RedirectStaysOnMarketplace("http://192.168.1.7:8081/next", start, {}));
}

// One referrer row: the page the walk came from, the hop about to be requested, and the referrer
// expected, where nothing means none is sent.
struct RefererCase {
    const char* name;
    std::string referer;
    std::string hop;
    std::optional<std::string> expected;
};

// A failing case names itself.
inline void PrintTo(const RefererCase& c, std::ostream* os) {
    *os << c.name;
}

class HopRefererTest : public ::testing::TestWithParam<RefererCase> {};

TEST_P(HopRefererTest, Decides) {
    EXPECT_EQ(HopReferer(GetParam().referer, GetParam().hop), GetParam().expected);
}

// On the first request the referrer and the hop are the same address. The referrer is kept across
// hosts and between https pages; going from an https referrer down to a plain http hop gives
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, HopRefererTest,
    ::testing::Values(
        RefererCase{"FirstRequestNamesItself", "http://search.jd.com/Search?k=a",
                    "http://search.jd.com/Search?k=a", "http://search.jd.com/Search?k=a"},
        RefererCase{"KeptToAnotherHost", "http://search.jd.com/Search?k=a",
                    "https://passport.jd.com/login", "http://search.jd.com/Search?k=a"},
        RefererCase{"KeptBetweenSecurePages", "https://search.jd.com/Search?k=a",
                    "https://search.jd.com/Search?k=b", "https://search.jd.com/Search?k=a"},
        RefererCase{"NoneFromSecureDownToPlain", "https://search.jd.com/Search?k=a",
                    "http://search.jd.com/Search?k=a", std::nullopt}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace velmora::web
