// The HTTP client on the program's one proxy route: every hop goes exactly
// where the route sends its address, and nothing in the environment overrules it.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <ostream>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "marketplace_double/fake_marketplace.h"
#include "marketplace_double/replies.h"
#include "tests/support/short_limits.h"
#include "tests/web/browser_headers.h"
#include "web/http_client.h"

namespace velmora::web {
namespace {

using testing::FakeMarketplace;

// Clears the proxy variables for a test and puts them back after it.
class ProxyEnvironment {
  public:
    // Saves each proxy variable that has a value and then unsets every one, so each test starts
    // with no proxy in its environment whatever the shell running the tests had set.
    ProxyEnvironment() {
        for (const char* name : kNames) {
            if (const char* value = ::getenv(name)) {
                saved_[name] = value;
            }
            ::unsetenv(name);
        }
    }
    // Restores each saved value with overwrite and unsets every name that had no value before, so
    // a variable a test added with Set does not reach later tests.
    ~ProxyEnvironment() {
        for (const char* name : kNames) {
            const auto found = saved_.find(name);
            if (found == saved_.end()) {
                ::unsetenv(name);
            } else {
                ::setenv(name, found->second.c_str(), 1);
            }
        }
    }
    // Copying is deleted so that only one object holds the saved values and restores them once.
    ProxyEnvironment(const ProxyEnvironment&) = delete;
    ProxyEnvironment& operator=(const ProxyEnvironment&) = delete;

    // Overwrites any value already there; the destructor puts back the state from before the test.
    void Set(const char* name, const std::string& value) { ::setenv(name, value.c_str(), 1); }

  private:
    // Both spellings of each name are cleared and restored, so neither can steer a client made
    // during the test.
    static constexpr const char* kNames[] = {"http_proxy",  "HTTP_PROXY", "https_proxy",
                                             "HTTPS_PROXY", "all_proxy",  "ALL_PROXY",
                                             "no_proxy",    "NO_PROXY"};
    // Holds only the names that had a value when the object was made; a name missing here is unset
    // again on destruction.
    std::map<std::string, std::string> saved_;
};

// Members are built in declaration order, so the environment is already cleared before either
// server starts, and it is restored only after both are gone.
class ProxyClientTest : public ::testing::Test {
  protected:
    // The two servers answer the same path with different bodies, so the body alone tells which
    // way a fetch went.
    ProxyClientTest() {
        proxy.Serve("/Search", testing::HtmlReply("via proxy"));
        origin.Serve("/Search", testing::HtmlReply("direct"));
    }

    // Starts from the short-limit options so a wrong hop fails quickly; nullopt leaves the route
    // unset, which makes the client take one from the environment.
    HttpClientOptions Options(std::optional<ProxyRoute> route) {
        HttpClientOptions options = testing::ShortLimitOptions();
        options.proxy = std::move(route);
        return options;
    }

    ProxyEnvironment environment;
    FakeMarketplace proxy;   // answers as the proxy: absolute-form request targets
    FakeMarketplace origin;  // a server reached directly
};

// The client copies http_proxy into its own options when built, so unsetting the variable
// afterwards changes nothing for it.
TEST_F(ProxyClientTest, WithoutARouteTheEnvironmentsIsTakenWhenTheClientIsMade) {
    environment.Set("http_proxy", proxy.BaseUrl());
    HttpClient client(Options(std::nullopt));
    ASSERT_TRUE(client.Options().proxy);
    EXPECT_EQ(client.Options().proxy->httpProxy, proxy.BaseUrl());
    // Read once: what changes later is not seen by this client.
    ::unsetenv("http_proxy");
    // The .invalid host cannot resolve, so getting the proxy's body shows the request was sent to
    // the proxy: the request line carries the whole URL, while Host still names the marketplace
    // host.
    const std::string url = "http://search.marketplace.invalid/Search?keyword=a&page=1";
    EXPECT_EQ(FetchPage(client, url), "via proxy");
    const auto request = proxy.Requests().at(0);
    EXPECT_EQ(request.target, url);
    EXPECT_EQ(request.head, "GET " + url + " HTTP/1.1\r\nHost: search.marketplace.invalid\r\n" +
                                kBrowserHeaders + "Referer: " + url +
                                "\r\nAccept-Language: zh-cn\r\n\r\n");
}

// noProxy becomes the bypass list of the route; direct says whether the fetch should skip the
// proxy and reach the origin itself.
struct BypassCase {
    const char* name;
    std::vector<std::string> noProxy;
    bool direct;
};

// A failing case names itself.
inline void PrintTo(const BypassCase& c, std::ostream* os) {
    *os << c.name;
}

class NoProxyClientTest : public ProxyClientTest,
                          public ::testing::WithParamInterface<BypassCase> {};

TEST_P(NoProxyClientTest, GoesDirectOnlyWhenAnEntryMatches) {
    HttpClient client(Options(ProxyRoute{proxy.BaseUrl(), "", GetParam().noProxy}));
    const std::string url = origin.BaseUrl() + "/Search?keyword=a";
    const FetchResult result = client.Fetch({url});
    ASSERT_TRUE(result.ok) << FetchFailureName(result.failure);
    if (GetParam().direct) {
        EXPECT_EQ(result.body, "direct");
        EXPECT_TRUE(proxy.Requests().empty());
        ASSERT_EQ(origin.Requests().size(), 1u);
        EXPECT_EQ(origin.Requests()[0].target, "/Search?keyword=a");
    } else {
        EXPECT_EQ(result.body, "via proxy");
        EXPECT_TRUE(origin.Requests().empty());
        ASSERT_EQ(proxy.Requests().size(), 1u);
        EXPECT_EQ(proxy.Requests()[0].target, url);
    }
}

// The cases show that an entry matches by address whatever port it names, that a range or a lone
// star matches too, and that neither a neighbouring address nor the name localhost matches
// 127.0.0.1.
INSTANTIATE_TEST_SUITE_P(
    Entries, NoProxyClientTest,
    ::testing::Values(BypassCase{"NoEntries", {}, false},
                      BypassCase{"TheAddress", {"127.0.0.1"}, true},
                      BypassCase{"TheAddressWithAnotherPort", {"127.0.0.1:1"}, true},
                      BypassCase{"ItsRange", {"example.com", "127.0.0.0/8"}, true},
                      BypassCase{"Star", {"*"}, true},
                      BypassCase{"AnotherAddress", {"127.0.0.2"}, false},
                      BypassCase{"ItsNameIsNotItsAddress", {"localhost"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Both variables are set, yet an empty route still goes direct and a route with no bypass list
// still sends the origin's own address to the proxy, ignoring no_proxy "*".
TEST_F(ProxyClientTest, TheEnvironmentCannotOverruleTheRoute) {
    // What libcurl would read by itself if it were let.
    environment.Set("http_proxy", proxy.BaseUrl());
    environment.Set("no_proxy", "*");
    HttpClient direct(Options(ProxyRoute{}));
    EXPECT_EQ(FetchPage(direct, origin.BaseUrl() + "/Search"), "direct");
    EXPECT_TRUE(proxy.Requests().empty());

    HttpClient proxied(Options(ProxyRoute{proxy.BaseUrl(), "", {}}));
    EXPECT_EQ(FetchPage(proxied, "http://search.marketplace.invalid/Search"), "via proxy");
    EXPECT_EQ(FetchPage(proxied, origin.BaseUrl() + "/Search"), "via proxy");
    // The single origin request is the direct fetch above; the proxied fetch of the same address
    // added none.
    EXPECT_EQ(origin.Requests().size(), 1u);
}

TEST_F(ProxyClientTest, ARedirectHopToAHostSentDirectLeavesTheProxy) {
    HttpClientOptions options = Options(ProxyRoute{proxy.BaseUrl(), "", {"127.0.0.1"}});
    options.marketplace.search = "http://search.marketplace.invalid";
    options.marketplace.list = origin.BaseUrl();
    HttpClient client(options);
    proxy.Serve("/Search", testing::Redirect(302, origin.BaseUrl() + "/list.html?cat=1"));
    origin.Serve("/list.html", testing::HtmlReply("the list"));
    const FetchResult result = client.Fetch({"http://search.marketplace.invalid/Search?k=1"});
    ASSERT_TRUE(result.ok) << FetchFailureName(result.failure);
    EXPECT_EQ(result.body, "the list");
    // One request each shows the route is chosen again for every hop, not kept from the first.
    ASSERT_EQ(proxy.Requests().size(), 1u);
    EXPECT_EQ(proxy.Requests()[0].target, "http://search.marketplace.invalid/Search?k=1");
    ASSERT_EQ(origin.Requests().size(), 1u);
    EXPECT_EQ(origin.Requests()[0].target, "/list.html?cat=1");
}

TEST_F(ProxyClientTest, ARedirectHopToAProxiedHostTakesTheProxy) {
    HttpClientOptions options = Options(ProxyRoute{proxy.BaseUrl(), "", {"127.0.0.1"}});
    options.marketplace.search = origin.BaseUrl();
    options.marketplace.list = "http://list.marketplace.invalid";
    HttpClient client(options);
    origin.Serve("/Search", testing::Redirect(302, "http://list.marketplace.invalid/list.html"));
    proxy.Serve("/list.html", testing::HtmlReply("the list"));
    const FetchResult result = client.Fetch({origin.BaseUrl() + "/Search"});
    ASSERT_TRUE(result.ok) << FetchFailureName(result.failure);
    EXPECT_EQ(result.body, "the list");
    ASSERT_EQ(origin.Requests().size(), 1u);
    EXPECT_EQ(origin.Requests()[0].target, "/Search");
    ASSERT_EQ(proxy.Requests().size(), 1u);
    EXPECT_EQ(proxy.Requests()[0].target, "http://list.marketplace.invalid/list.html");
}

// The route's first address is for plain HTTP and the second for HTTPS; the origin stands as the
// HTTP proxy here and must get nothing.
TEST_F(ProxyClientTest, HttpsGoesThroughItsOwnProxyByATunnel) {
    HttpClient client(Options(ProxyRoute{origin.BaseUrl(), proxy.BaseUrl(), {}}));
    // The fake proxy refuses the tunnel; that it was asked is what counts.
    EXPECT_FALSE(client.Fetch({"https://passport.marketplace.invalid/login"}).ok);
    // The tunnel request names host and port 443 and carries no path, and the plain HTTP proxy is
    // never used for an https address.
    ASSERT_EQ(proxy.Requests().size(), 1u);
    EXPECT_EQ(proxy.Requests()[0].method, "CONNECT");
    EXPECT_EQ(proxy.Requests()[0].target, "passport.marketplace.invalid:443");
    EXPECT_TRUE(origin.Requests().empty());
}

}  // namespace
}  // namespace velmora::web
