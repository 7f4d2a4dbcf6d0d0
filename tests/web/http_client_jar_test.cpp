// The HTTP client with the seller's cookie jar: the jar's cookies go out with
// the fetches they belong to, a jar the sign-in window rewrote is picked up,
// and a jar in trouble never stops a fetch.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "marketplace_double/fake_marketplace.h"
#include "marketplace_double/header_lookup.h"
#include "marketplace_double/replies.h"
#include "tests/support/short_limits.h"
#include "tests/web/jar_files.h"
#include "web/cookie_jar.h"
#include "web/http_client.h"

namespace velmora::web {
namespace {

using testing::Cookie;
using testing::FakeMarketplace;
using testing::ModeOf;
using testing::ScratchFolder;
using testing::WriteBytes;

// The loopback server's host, as a cookie names it.
JarCookie Loopback(std::string name, std::string value) {
    return Cookie("127.0.0.1", std::move(name), std::move(value));
}

// The "name=value" pairs of a request's Cookie field, sorted; empty when it has none.
std::vector<std::string> CookiesSent(const testing::ReceivedRequest& request) {
    std::vector<std::string> pairs;
    // Two Cookie fields would split the cookies across them. This is flagged, but parsing still
    // goes on with the single value HeaderValue returns.
    if (testing::HeaderCount(request, "Cookie") > 1) {
        ADD_FAILURE() << "more than one Cookie field";
    }
    const std::string whole = testing::HeaderValue(request, "Cookie").value_or("");
    std::string_view field = whole;
    while (!field.empty()) {
        // The pairs are split on "; ". For example, "a=1; b=2" gives "a=1" then "b=2".
        const auto end = field.find("; ");
        pairs.emplace_back(field.substr(0, end));
        // With no separator left, end is npos: substr takes the rest and the whole rest is
        // dropped, which ends the loop.
        field.remove_prefix(end == std::string_view::npos ? field.size() : end + 2);
    }
    // Sorting makes comparisons independent of the order in which the client writes its cookies.
    std::ranges::sort(pairs);
    return pairs;
}

using Pairs = std::vector<std::string>;

class JarClientTest : public ::testing::Test {
  protected:
    JarClientTest() {
        // /Search answers plainly, while /login sets "area=1_72" for the whole site. The tests use
        // it to show reply cookies joining the session.
        server.Serve("/Search", testing::HtmlReply("results"));
        server.Serve("/login", testing::SetCookieReply({"area=1_72; Path=/"}));
    }

    HttpClientOptions Options() {
        HttpClientOptions options = testing::ShortLimitOptions();
        options.cookieJar = jar;
        // Every problem the client reports is recorded, so tests can count how many times the
        // client reported one.
        options.onJarProblem = [this](const JarRead& problem) { told.push_back(problem); };
        return options;
    }

    void Write(const std::vector<JarCookie>& cookies) {
        std::string error;
        ASSERT_TRUE(WriteCookieJar(jar, cookies, &error)) << error;
    }

    // Fetches `path` and gives the cookies that request carried.
    Pairs Sent(HttpClient& client, const std::string& path = "/Search") {
        // The request names only a URL and carries no cookies of its own.
        const FetchResult result = client.Fetch({server.BaseUrl() + path});
        EXPECT_TRUE(result.ok) << FetchFailureName(result.failure);
        const auto requests = server.Requests();
        if (requests.empty()) {
            ADD_FAILURE() << "no request arrived";
            return {};
        }
        // Fetches go one at a time, so the last request the server received is the one this fetch
        // made.
        return CookiesSent(requests.back());
    }

    ScratchFolder folder;
    // folder is declared before jar, so it is built first. The jar's path depends on it.
    std::filesystem::path jar = folder / "velmora" / "cookies.txt";
    FakeMarketplace server;
    std::vector<JarRead> told;
};

TEST_F(JarClientTest, SendsTheJarsCookiesToTheirDomainOnly) {
    JarCookie scoped = Loopback("cart", "3");
    scoped.path = "/cart";
    // thor belongs to a different domain and must never reach 127.0.0.1.
    JarCookie thor = Cookie(".jd.com", "thor", "A1B2");
    thor.includeSubdomains = true;
    Write({Loopback("sid", "abc"), Loopback("pin", "jd_店主"), scoped, thor});
    HttpClient client(Options());
    // The cookie with path "/cart" stays back on /Search. The non-ASCII value passes through byte
    // for byte.
    EXPECT_EQ(Sent(client), (Pairs{"pin=jd_店主", "sid=abc"}));
    EXPECT_EQ(Sent(client, "/cart"), (Pairs{"cart=3", "pin=jd_店主", "sid=abc"}));
    EXPECT_EQ(client.LastJarProblem(), std::nullopt);
    EXPECT_TRUE(told.empty());
}

TEST_F(JarClientTest, ReplyCookiesJoinTheJarsWhileTheJarStaysTheSame) {
    Write({Loopback("sid", "abc")});
    HttpClient client(Options());
    // The /login request carries only the jar's cookie. Its reply then adds "area=1_72", which
    // later fetches carry while the jar file is unchanged.
    EXPECT_EQ(Sent(client, "/login"), Pairs{"sid=abc"});
    EXPECT_EQ(Sent(client), (Pairs{"area=1_72", "sid=abc"}));
    EXPECT_EQ(Sent(client), (Pairs{"area=1_72", "sid=abc"}));
}

TEST_F(JarClientTest, AFetchsOwnCookiesReplaceTheSessionsOfTheirNamesForItAlone) {
    Write({Loopback("sid", "abc"), Loopback("ipLoc-djd", "1-72-0-0")});
    HttpClient client(Options());
    EXPECT_EQ(Sent(client, "/login"), (Pairs{"ipLoc-djd=1-72-0-0", "sid=abc"}));
    FetchRequest inArea{server.BaseUrl() + "/Search"};
    // These replace the session's cookie of the same name for this one fetch and add areaId. The
    // jar's sid still goes along.
    inArea.cookies = {{"ipLoc-djd", "19-1601-0-0"}, {"areaId", "19"}};
    ASSERT_TRUE(client.Fetch(inArea).ok);
    EXPECT_EQ(CookiesSent(server.Requests().back()),
              (Pairs{"areaId=19", "ipLoc-djd=19-1601-0-0", "sid=abc"}));
    // The next fetch without an area of its own goes out with the session's.
    EXPECT_EQ(Sent(client), (Pairs{"area=1_72", "ipLoc-djd=1-72-0-0", "sid=abc"}));
}

TEST_F(JarClientTest, AJarRewrittenBetweenFetchesIsPickedUp) {
    // After the jar is rewritten below, the client starts a fresh session from it.
    Write({Loopback("sid", "first")});
    HttpClient client(Options());
    EXPECT_EQ(Sent(client, "/login"), Pairs{"sid=first"});
    // The seller signs in again as another account in the sign-in window.
    Write({Loopback("sid", "second"), Loopback("pin", "other")});
    // The reply's cookie of the old session goes with it.
    EXPECT_EQ(Sent(client), (Pairs{"pin=other", "sid=second"}));
}

TEST_F(JarClientTest, AJarChangedInPlaceIsPickedUp) {
    // The file is overwritten in place rather than replaced, so the same file changes its
    // contents.
    WriteBytes(jar, NetscapeLine(Loopback("sid", "first")) + "\n");
    HttpClient client(Options());
    EXPECT_EQ(Sent(client), Pairs{"sid=first"});
    // The new value is longer, so the file's size changes as well as its bytes.
    WriteBytes(jar, NetscapeLine(Loopback("sid", "secondvalue")) + "\n");
    EXPECT_EQ(Sent(client), Pairs{"sid=secondvalue"});
}

struct SignOutCase {
    const char* name;
    // Receives the jar's path and ends the session in its own way.
    void (*signOut)(const std::filesystem::path& jar);
};

// A failing case names itself.
inline void PrintTo(const SignOutCase& c, std::ostream* os) {
    *os << c.name;
}

// Combining the fixture with a parameter interface reuses JarClientTest's server, jar and options
// for each way of signing out.
class SignOutTest : public JarClientTest, public ::testing::WithParamInterface<SignOutCase> {};

TEST_P(SignOutTest, StopsTheCookiesBeingSent) {
    Write({Loopback("sid", "abc")});
    HttpClient client(Options());
    EXPECT_EQ(Sent(client, "/login"), Pairs{"sid=abc"});
    GetParam().signOut(jar);
    // Neither the jar's sid nor the "area" cookie from /login goes out. The second fetch shows
    // this lasts.
    EXPECT_EQ(Sent(client), Pairs{});
    EXPECT_EQ(Sent(client), Pairs{});
}

INSTANTIATE_TEST_SUITE_P(Ways, SignOutTest,
                         ::testing::Values(SignOutCase{"JarEmptied",
                                                       [](const std::filesystem::path& jar) {
                                                           // A null error pointer is passed, so no error text
                                                           // is collected.
                                                           ASSERT_TRUE(
                                                               WriteCookieJar(jar, {}, nullptr));
                                                       }},
                                           SignOutCase{"JarRemoved",
                                                       [](const std::filesystem::path& jar) {
                                                           std::filesystem::remove(jar);
                                                       }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(JarClientTest, ADamagedJarLetsTheFetchGoOutWithItsGoodCookies) {
    // The header line is not counted. "garbage" and the last line are the two damaged lines, and
    // the valid line between them still counts.
    WriteBytes(jar, "# Netscape HTTP Cookie File\ngarbage\n" +
                        NetscapeLine(Loopback("sid", "abc")) + "\n\x01\x02\n");
    HttpClient client(Options());
    EXPECT_EQ(Sent(client), Pairs{"sid=abc"});
    EXPECT_EQ(Sent(client), Pairs{"sid=abc"});
    ASSERT_TRUE(client.LastJarProblem());
    EXPECT_EQ(client.LastJarProblem()->problem, JarProblem::Damaged);
    EXPECT_EQ(client.LastJarProblem()->damagedLines, 2);
    // Told once: the jar is read again only when it changes.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].reason, "2 damaged lines skipped");
    // The report carries no cookies, even though the good one was sent.
    EXPECT_TRUE(told[0].cookies.empty());
}

TEST_F(JarClientTest, AnUntrustedJarLetsTheFetchGoOutWithoutCookies) {
    Write({Loopback("sid", "abc")});
    const std::filesystem::path link = folder / "link.txt";
    // A jar reached through a symbolic link is refused as NotTrusted. The fetch still succeeds,
    // without cookies.
    std::filesystem::create_symlink(jar, link);
    HttpClientOptions options = Options();
    options.cookieJar = link;
    HttpClient client(options);
    EXPECT_EQ(Sent(client), Pairs{});
    ASSERT_TRUE(client.LastJarProblem());
    EXPECT_EQ(client.LastJarProblem()->problem, JarProblem::NotTrusted);
    EXPECT_EQ(told.size(), 1u);
}

TEST_F(JarClientTest, AnOversizedJarLetsTheFetchGoOut) {
    std::string text = NetscapeLine(Loopback("sid", "abc")) + "\n";
    // The padding newlines push the file 10 bytes past the limit. The whole jar is refused, valid
    // first line included.
    text.resize(kMaxJarFileBytes + 10, '\n');
    WriteBytes(jar, text);
    HttpClient client(Options());
    EXPECT_EQ(Sent(client), Pairs{});
    ASSERT_TRUE(client.LastJarProblem());
    EXPECT_EQ(client.LastJarProblem()->problem, JarProblem::Unreadable);
}

TEST_F(JarClientTest, AJarOpenToOthersIsTightenedOnceAndUsed) {
    Write({Loopback("sid", "abc")});
    // 0644 lets group and others read the jar. The first fetch sets it to 0600, reports Tightened
    // and still sends the cookies.
    ASSERT_EQ(::chmod(jar.c_str(), 0644), 0);
    HttpClient client(Options());
    EXPECT_EQ(Sent(client, "/login"), Pairs{"sid=abc"});
    EXPECT_EQ(ModeOf(jar), 0600u);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].problem, JarProblem::Tightened);
    // Our own change of its mode is no sign-in: the reply's cookie stays.
    EXPECT_EQ(Sent(client), (Pairs{"area=1_72", "sid=abc"}));
    EXPECT_EQ(told.size(), 1u);
}

TEST_F(JarClientTest, AJarThatWasRepairedIsReadAgain) {
    Write({Loopback("sid", "abc")});
    const std::filesystem::path link = folder / "link.txt";
    std::filesystem::create_symlink(jar, link);
    HttpClientOptions options = Options();
    options.cookieJar = link;
    HttpClient client(options);
    EXPECT_EQ(Sent(client), Pairs{});
    // Replacing the link with a regular copy makes the jar trusted again. The next fetch reads it
    // and clears the problem.
    std::filesystem::remove(link);
    std::filesystem::copy_file(jar, link);
    EXPECT_EQ(Sent(client), Pairs{"sid=abc"});
    EXPECT_EQ(client.LastJarProblem(), std::nullopt);
}

TEST_F(JarClientTest, NoJarYetIsNoProblem) {
    HttpClient client(Options());
    // A missing jar gives a fetch without cookies, with no problem recorded and nothing reported.
    EXPECT_EQ(Sent(client), Pairs{});
    EXPECT_EQ(client.LastJarProblem(), std::nullopt);
    EXPECT_TRUE(told.empty());
    // The seller signs in for the first time.
    Write({Loopback("sid", "abc")});
    // A jar that appears later is read on the next fetch.
    EXPECT_EQ(Sent(client), Pairs{"sid=abc"});
}

TEST_F(JarClientTest, TheJarIsNotReadBeforeTheFirstFetch) {
    Write({Loopback("sid", "abc")});
    ASSERT_EQ(::chmod(jar.c_str(), 0644), 0);
    // Construction reads nothing: the mode stays 0644 and no problem is recorded until a fetch is
    // made.
    HttpClient client(Options());
    EXPECT_EQ(ModeOf(jar), 0644u);
    EXPECT_EQ(client.LastJarProblem(), std::nullopt);
}

// Through a proxy the request names the marketplace's host, and so the
// cookie's own domain decides, as it will on the real marketplace.
TEST_F(JarClientTest, ThroughTheProxyTheCookiesFollowTheMarketplacesDomains) {
    JarCookie thor = Cookie(".marketplace.invalid", "thor", "A1B2");
    // With includeSubdomains, thor matches both search. and passport., while passport's ticket
    // matches only its own host.
    thor.includeSubdomains = true;
    JarCookie passport = Cookie("passport.marketplace.invalid", "ticket", "T");
    JarCookie other = Cookie(".elsewhere.invalid", "track", "X");
    // elsewhere.invalid matches neither request, so track is never sent.
    other.includeSubdomains = true;
    Write({thor, passport, other});
    HttpClientOptions options = Options();
    // Every request goes to the fake server as the proxy, while its URL keeps naming the
    // marketplace's host.
    options.proxy = ProxyRoute{server.BaseUrl(), "", {}};
    HttpClient client(options);
    // The proxied requests name marketplace URLs that nothing was served for, so the fallback
    // answers all of them.
    server.SetFallback([](const testing::ReceivedRequest&) { return testing::HtmlReply("page"); });
    ASSERT_TRUE(client.Fetch({"http://search.marketplace.invalid/Search?keyword=a"}).ok);
    EXPECT_EQ(CookiesSent(server.Requests().back()), Pairs{"thor=A1B2"});
    // Here the request's host is passport.marketplace.invalid, so its host-only cookie goes out
    // along with thor.
    ASSERT_TRUE(client.Fetch({"http://passport.marketplace.invalid/uc"}).ok);
    EXPECT_EQ(CookiesSent(server.Requests().back()), (Pairs{"thor=A1B2", "ticket=T"}));
}

}  // namespace
}  // namespace velmora::web
