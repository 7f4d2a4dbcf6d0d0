/*
 * Drives HttpClient against a local FakeMarketplace and checks what goes over the wire: the exact
 * request head and header order, cookie and connection sharing across threads, how redirects are
 * followed, capped and kept to marketplace hosts, decoding of compressed and GBK bodies to UTF-8,
 * size caps, deadlines and cancellation. Each fixture test gets a fresh server and a client built
 * from the short-limit options. Tests use two entry points: FetchPage yields only the page text,
 * empty whenever the fetch fails, while Fetch returns a FetchResult whose ok, failure, status,
 * body and effectiveUrl say what happened.
 */
#include "web/http_client.h"

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>

#include "marketplace_double/content_coding.h"
#include "marketplace_double/fake_marketplace.h"
#include "marketplace_double/gbk.h"
#include "marketplace_double/header_lookup.h"
#include "marketplace_double/replies.h"
#include "tests/support/short_limits.h"
#include "tests/web/browser_headers.h"

namespace velmora::web {
namespace {

using namespace std::chrono_literals;
using testing::Coding;
using testing::Delivery;
using testing::FakeMarketplace;
using testing::HttpReply;

// The short limits keep failing tests fast; the cancel test builds its own client from the default
// options instead.
HttpClientOptions QuickOptions() {
    return testing::ShortLimitOptions();
}

// The client is declared after the server, so it is destroyed first and never outlives the server
// it talks to.
class HttpClientTest : public ::testing::Test {
  protected:
    std::string Url(const std::string& pathAndQuery) const {
        return server.BaseUrl() + pathAndQuery;
    }
    // The Host value the client should send for an address built by Url, that is, the address and
    // the server's port.
    std::string Host() const { return "127.0.0.1:" + std::to_string(server.Port()); }

    FakeMarketplace server;
    HttpClient client{QuickOptions()};
};

// Runs twice with different page numbers, so the head compared each time belongs to that round's
// request. Accept-Encoding is added as the last header only when compression is offered, and
// Referer is always the page's own URL.
TEST_F(HttpClientTest, SendsExactlyTheBrowserHeadersInOrder) {
    server.Serve("/Search", testing::HtmlReply("<html>ok</html>"));
    for (const bool compress : {false, true}) {
        const std::string url =
            Url("/Search?keyword=%E6%89%8B&enc=utf-8&page=" + std::string(compress ? "1" : "2"));
        EXPECT_EQ(FetchPage(client, url, compress ? Compression::Offered : Compression::None),
                  "<html>ok</html>");
        const auto requests = server.Requests();
        ASSERT_FALSE(requests.empty());
        const std::string expected =
            "GET " + url.substr(url.find("/Search")) + " HTTP/1.1\r\nHost: " + Host() + "\r\n" +
            kBrowserHeaders + "Referer: " + url + "\r\nAccept-Language: zh-cn\r\n" +
            (compress ? "Accept-Encoding: gzip, deflate\r\n" : "") + "\r\n";
        EXPECT_EQ(requests.back().head, expected);
    }
}

// Leading spaces and tabs are dropped before the URL is used, so the Referer is the trimmed
// address, not the string as given.
TEST_F(HttpClientTest, IgnoresLeadingWhiteSpaceAndGets) {
    server.Serve("/a", testing::HtmlReply("A"));
    EXPECT_EQ(FetchPage(client, "  \t" + Url("/a")), "A");
    const auto request = server.Requests().at(0);
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(testing::HeaderValue(request, "Referer").value_or(""), Url("/a"));
}

// Cookies set by /login reach a fetch made on another thread, so the cookie store belongs to the
// client and not to a thread. Both cookies travel in one Cookie header that sits right after Host
// and before User-Agent.
TEST_F(HttpClientTest, KeepsCookiesAndSendsThemAfterHost) {
    server.Serve("/login", testing::SetCookieReply({"sid=abc; Path=/", "area=1_72; Path=/"}));
    server.Serve("/Search", testing::HtmlReply("results"));
    FetchPage(client, Url("/login"));
    // Another thread of the same program sees the same cookies.
    std::async(std::launch::async, [&] { return FetchPage(client, Url("/Search")); }).get();
    const auto request = server.RequestsFor("/Search").at(0);
    EXPECT_EQ(testing::HeaderCount(request, "Cookie"), 1u);
    const std::string cookie = testing::HeaderValue(request, "Cookie").value_or("");
    EXPECT_NE(cookie.find("sid=abc"), std::string::npos);
    EXPECT_NE(cookie.find("area=1_72"), std::string::npos);
    ASSERT_GE(request.headers.size(), 3u);
    EXPECT_EQ(request.headers[0].first, "Host");
    EXPECT_EQ(request.headers[1].first, "Cookie");
    EXPECT_EQ(request.headers[2].first, "User-Agent");
}

// The first hop is relative and the second absolute; the cookie set on the redirect reply itself
// reaches the final page, and effectiveUrl reports where the chain ended.
TEST_F(HttpClientTest, FollowsARedirectChainKeepingCookiesSetOnTheWay) {
    server.Serve("/old",
                 testing::WithCookies(testing::Redirect(302, "/middle"), {"hop=1; Path=/"}));
    server.Serve("/middle", testing::Redirect(301, Url("/new")));
    server.Serve("/new", testing::HtmlReply("arrived"));
    const FetchResult result = client.Fetch({Url("/old")});
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.body, "arrived");
    EXPECT_EQ(result.effectiveUrl, Url("/new"));
    EXPECT_EQ(testing::HeaderValue(server.RequestsFor("/new").at(0), "Cookie").value_or(""),
              "hop=1");
}

// FetchPage hides the failure and gives empty text; at most eleven requests reach the server, so
// the loop really is cut short.
TEST_F(HttpClientTest, RedirectLoopEndsEmptyAfterTheCap) {
    server.Serve("/ping", testing::Redirect(302, "/pong"));
    server.Serve("/pong", testing::Redirect(302, "/ping"));
    EXPECT_EQ(FetchPage(client, Url("/ping")), "");
    EXPECT_LE(server.Requests().size(), 11u);
}

// The failure is reported as a loop, not as a network error or an empty success.
TEST_F(HttpClientTest, RedirectLoopFailsAsALoopAfterTenHops) {
    server.Serve("/ping", testing::Redirect(302, "/pong"));
    server.Serve("/pong", testing::Redirect(302, "/ping"));
    const FetchResult result = client.Fetch({Url("/ping")});
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.failure, FetchFailure::RedirectLoop);
    EXPECT_EQ(server.Requests().size(), 11u);  // the page asked for, then ten hops
}

// The function gets the port of a second live server, so a case can point at something the client
// could really reach.
struct OffMarketplaceCase {
    const char* name;
    // Where the hostile page points, given the port of another server on this machine.
    std::string (*target)(std::uint16_t otherPort);
};

// A failing case names itself.
inline void PrintTo(const OffMarketplaceCase& c, std::ostream* os) {
    *os << c.name;
}

class OffMarketplaceRedirectTest : public HttpClientTest,
                                   public ::testing::WithParamInterface<OffMarketplaceCase> {};

// elsewhere is listening, so an empty request list proves the client never connected, and the body
// of the redirect reply is not handed back either.
TEST_P(OffMarketplaceRedirectTest, IsNotFollowed) {
    FakeMarketplace elsewhere;
    elsewhere.Serve("/", testing::HtmlReply("<html>not the marketplace</html>"));
    server.Serve("/Search", testing::Redirect(302, GetParam().target(elsewhere.Port())));
    const FetchResult result = client.Fetch({Url("/Search?keyword=secret")});
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.failure, FetchFailure::OffMarketplaceRedirect);
    EXPECT_EQ(result.body, "");
    EXPECT_TRUE(elsewhere.Requests().empty());
}

// A different port on the same address counts as off the marketplace, as does the same machine by
// name, an unknown host and a non-HTTP scheme.
INSTANTIATE_TEST_SUITE_P(
    Targets, OffMarketplaceRedirectTest,
    ::testing::Values(
        OffMarketplaceCase{
            "OtherPortSameAddress",
            [](std::uint16_t port) { return "http://127.0.0.1:" + std::to_string(port) + "/"; }},
        OffMarketplaceCase{
            "OtherPortByName",
            [](std::uint16_t port) { return "http://localhost:" + std::to_string(port) + "/"; }},
        OffMarketplaceCase{"OtherHost",
                           [](std::uint16_t) { return std::string("http://tracker.invalid/c"); }},
        OffMarketplaceCase{"OtherScheme",
                           [](std::uint16_t) { return std::string("ftp://127.0.0.1/"); }}),
    [](const auto& info) { return info.param.name; });

// Setting the list host to the second server is what makes this redirect allowed. The hop sends
// the same browser headers with its own Host, and Referer stays the URL first asked for.
TEST_F(HttpClientTest, RedirectToAnotherMarketplaceHostSendsTheSameHeaders) {
    FakeMarketplace list;
    list.Serve("/list.html", testing::HtmlReply("the list"));
    HttpClientOptions options = QuickOptions();
    options.marketplace.list = list.BaseUrl();
    HttpClient configured(options);
    const std::string url = Url("/Search?keyword=%E6%89%8B&page=1");
    server.Serve("/Search", testing::Redirect(302, list.BaseUrl() + "/list.html?cat=1"));
    const FetchResult result = configured.Fetch({url});
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.body, "the list");
    ASSERT_EQ(list.Requests().size(), 1u);
    EXPECT_EQ(list.Requests()[0].head,
              "GET /list.html?cat=1 HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(list.Port()) +
                  "\r\n" + kBrowserHeaders + "Referer: " + url +
                  "\r\nAccept-Language: zh-cn\r\n\r\n");
}

// A deadline already past fails as a timeout before any connection, so the server sees no request.
TEST_F(HttpClientTest, SpentDeadlineFailsAtOnceWithoutAsking) {
    server.Serve("/Search", testing::HtmlReply("page"));
    FetchRequest request{Url("/Search")};
    request.deadline = std::chrono::steady_clock::now() - 1ms;
    const FetchResult result = client.Fetch(request);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.failure, FetchFailure::Timeout);
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(HttpClientTest, DeadlineEndsAFetchThatDripsFastEnoughForTheStallLimit) {
    // Three bytes a second of a million: neither the stall limit nor the total
    // limit of a minute would end this; the deadline does.
    HttpReply drip = testing::HtmlReply(std::string(1000000, 'd'));
    // Each interval sends a little, so the stream never looks stalled while the 1.5-second
    // deadline runs out long before the body is done.
    drip.delivery = Delivery::Drip;
    drip.dripInterval = 333ms;
    server.Serve("/drip", drip);
    FetchRequest request{Url("/drip")};
    request.deadline = std::chrono::steady_clock::now() + 1500ms;
    auto fetch = std::async(std::launch::async, [&] { return client.Fetch(request); });
    ASSERT_EQ(fetch.wait_for(60s), std::future_status::ready);  // watchdog only
    const FetchResult result = fetch.get();
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.failure, FetchFailure::Timeout);
}

// The status is reported and the body kept even for 404, so telling pages apart by status is left
// to the caller.
TEST_F(HttpClientTest, ReturnsTheBodyWhateverTheStatus) {
    HttpReply reply = testing::HtmlReply("<html>not here</html>");
    reply.status = 404;
    server.Serve("/gone", reply);
    const FetchResult result = client.Fetch({Url("/gone")});
    EXPECT_EQ(result.status, 404);
    EXPECT_EQ(result.body, "<html>not here</html>");
}

// Six fetches in a row and one from another thread all use a single connection, so the client's
// connections are shared across threads.
TEST_F(HttpClientTest, ReusesOneConnectionForManyFetches) {
    server.Serve("/Search", testing::HtmlReply("page"));
    for (int i = 0; i < 6; ++i) {
        ASSERT_EQ(FetchPage(client, Url("/Search?page=" + std::to_string(i))), "page");
    }
    std::async(std::launch::async, [&] { return FetchPage(client, Url("/Search")); }).get();
    EXPECT_EQ(server.ConnectionCount(), 1);
}

struct CodingCase {
    const char* name;
    Coding coding;
};

// A failing case names itself.
inline void PrintTo(const CodingCase& c, std::ostream* os) {
    *os << c.name;
}

class CompressedBodyTest : public HttpClientTest,
                           public ::testing::WithParamInterface<CodingCase> {};

// 300 KiB of one letter plus Chinese text checks both a long inflated stream and that multi-byte
// UTF-8 survives inflation.
TEST_P(CompressedBodyTest, IsInflated) {
    const std::string page = "<html>" + std::string(300 * 1024, 'x') + "手机</html>";
    server.Serve("/z", testing::Encoded(testing::HtmlReply(page), GetParam().coding));
    EXPECT_EQ(FetchPage(client, Url("/z"), Compression::Offered), page);
}

// Removing Content-Length means a length check cannot catch the cut; only the decoder sees the
// stream end early, and the text must still come back empty.
TEST_P(CompressedBodyTest, CutStreamGivesEmptyText) {
    HttpReply reply =
        testing::Encoded(testing::HtmlReply(std::string(20000, 'y')), GetParam().coding);
    // The server says the body is complete but it ends halfway through the stream.
    reply.body.resize(reply.body.size() / 2);
    reply.headers.erase(std::remove_if(reply.headers.begin(), reply.headers.end(),
                                       [](const auto& h) { return h.first == "Content-Length"; }),
                        reply.headers.end());
    server.Serve("/z", reply);
    EXPECT_EQ(FetchPage(client, Url("/z"), Compression::Offered), "");
}

INSTANTIATE_TEST_SUITE_P(Codings, CompressedBodyTest,
                         ::testing::Values(CodingCase{"Gzip", Coding::Gzip},
                                           CodingCase{"ZlibDeflate", Coding::ZlibDeflate},
                                           CodingCase{"RawDeflate", Coding::RawDeflate}),
                         [](const auto& info) { return info.param.name; });

struct StackedCodingCase {
    const char* name;
    testing::HeaderList codingFields;
};

// A failing case names itself.
inline void PrintTo(const StackedCodingCase& c, std::ostream* os) {
    *os << c.name;
}

class StackedCodingTest : public HttpClientTest,
                          public ::testing::WithParamInterface<StackedCodingCase> {};

// The body is gzipped twice, and whether the two codings come in one list or in two header fields,
// both layers must be undone to get back the page.
TEST_P(StackedCodingTest, EveryLayerIsUndone) {
    const std::string page = "<html>手机 " + std::string(2000, 'x') + "</html>";
    HttpReply reply = testing::HtmlReply(testing::GzipEncode(testing::GzipEncode(page)));
    for (const auto& field : GetParam().codingFields) {
        reply.headers.push_back(field);
    }
    server.Serve("/z", reply);
    EXPECT_EQ(FetchPage(client, Url("/z"), Compression::Offered), page);
}

INSTANTIATE_TEST_SUITE_P(Fields, StackedCodingTest,
                         ::testing::Values(StackedCodingCase{"OneList",
                                                             {{"Content-Encoding", "gzip, gzip"}}},
                                           StackedCodingCase{"TwoFields",
                                                             {{"Content-Encoding", "gzip"},
                                                              {"Content-Encoding", "gzip"}}}),
                         [](const auto& info) { return info.param.name; });

// br is not a coding the client undoes; it fails with BadEncoding instead of handing back
// undecoded bytes as if they were the page.
TEST_F(HttpClientTest, UnknownCodingIsRefusedRatherThanReadAsThePage) {
    HttpReply reply = testing::HtmlReply("<html>looks like a page</html>");
    reply.headers.emplace_back("Content-Encoding", "br");
    server.Serve("/br", reply);
    const FetchResult result = client.Fetch({Url("/br"), Compression::Offered});
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.failure, FetchFailure::BadEncoding);
    EXPECT_EQ(result.body, "");
}

// With a 1 MiB cap, 8 MiB of zeros is small on the wire but too large once inflated, and a plain 2
// MiB body is too large outright; both give empty text.
TEST_F(HttpClientTest, CompressionBombIsRefused) {
    HttpClientOptions options = QuickOptions();
    options.maxBodyBytes = 1 << 20;
    HttpClient capped(options);
    server.Serve("/bomb",
                 testing::Encoded(testing::HtmlReply(std::string(8 << 20, '\0')), Coding::Gzip));
    EXPECT_EQ(FetchPage(capped, Url("/bomb"), Compression::Offered), "");
    server.Serve("/big", testing::HtmlReply(std::string(2 << 20, 'b')));
    EXPECT_EQ(FetchPage(capped, Url("/big")), "");
}

// Passes only while the cap in the short-limit options stays at or above this 5 MiB page.
TEST_F(HttpClientTest, LargePageArrivesWhole) {
    const std::string page(5 << 20, 'p');
    server.Serve("/big", testing::HtmlReply(page));
    EXPECT_EQ(FetchPage(client, Url("/big")), page);
}

// gbkBytes makes the test serve the text converted to GBK; contentType is sent as given, even when
// empty.
struct BodyCharsetCase {
    const char* name;
    std::string contentType;
    bool gbkBytes;
};

// A failing case names itself.
inline void PrintTo(const BodyCharsetCase& c, std::ostream* os) {
    *os << c.name;
}

class CharsetTest : public HttpClientTest, public ::testing::WithParamInterface<BodyCharsetCase> {};

// Whatever the header claims or leaves out, the text handed back is the UTF-8 original.
TEST_P(CharsetTest, BodyArrivesAsUtf8) {
    const std::string text = "<title>手机壳 热卖</title>";
    HttpReply reply;
    reply.headers = {{"Content-Type", GetParam().contentType}};
    reply.body = GetParam().gbkBytes ? testing::Utf8ToGbk(text) : text;
    server.Serve("/p", reply);
    EXPECT_EQ(FetchPage(client, Url("/p")), text);
}

// Covers declared UTF-8, GBK and GB2312 labels with differing case and spacing, bodies with no
// charset in either encoding, and a Content-Type that is empty.
INSTANTIATE_TEST_SUITE_P(
    Charsets, CharsetTest,
    ::testing::Values(BodyCharsetCase{"Utf8", "text/html; charset=utf-8", false},
                      BodyCharsetCase{"Gbk", "text/html; charset=gbk", true},
                      BodyCharsetCase{"Gb2312", "text/html;charset=GB2312", true},
                      BodyCharsetCase{"UndeclaredUtf8", "text/html", false},
                      BodyCharsetCase{"UndeclaredGbk", "text/html", true},
                      BodyCharsetCase{"NoContentType", "", true}),
    [](const auto& info) { return info.param.name; });

// The NUL byte is kept and the invalid 0xFF becomes U+FFFD, three bytes in UTF-8, so five bytes in
// give seven out; the lengths are spelled out because the literals contain a NUL.
TEST_F(HttpClientTest, NulAndInvalidBytesNeverBreakTheText) {
    HttpReply reply =
        testing::HtmlReply(std::string("a\0b\xFF"
                                       "c",
                                       5));
    server.Serve("/bad", reply);
    EXPECT_EQ(FetchPage(client, Url("/bad")), std::string("a\0b\xEF\xBF\xBD"
                                                          "c",
                                                          7));
}

struct BrokenCase {
    const char* name;
    Delivery delivery;
    FetchFailure failure;
};

// A failing case names itself.
inline void PrintTo(const BrokenCase& c, std::ostream* os) {
    *os << c.name;
}

class BrokenServerTest : public HttpClientTest, public ::testing::WithParamInterface<BrokenCase> {};

// The first fetch checks the text is empty; the second fetch of the same page checks how the
// failure is classified.
TEST_P(BrokenServerTest, GivesEmptyText) {
    HttpReply reply = testing::HtmlReply(std::string(10000, 'q'));
    reply.delivery = GetParam().delivery;
    reply.cutAfter = 100;
    server.Serve("/broken", reply);
    EXPECT_EQ(FetchPage(client, Url("/broken")), "");
    EXPECT_EQ(client.Fetch({Url("/broken")}).failure, GetParam().failure);
}

// A body cut short and a close with no reply are both network failures, while a server that never
// answers fails as a timeout.
INSTANTIATE_TEST_SUITE_P(
    Deliveries, BrokenServerTest,
    ::testing::Values(BrokenCase{"CutMidBody", Delivery::CutOff, FetchFailure::Network},
                      BrokenCase{"NeverAnswers", Delivery::NeverAnswer, FetchFailure::Timeout},
                      BrokenCase{"ClosesWithoutReply", Delivery::CloseWithoutReply,
                                 FetchFailure::Network}),
    [](const auto& info) { return info.param.name; });

// An empty body with status 200 is a success with empty text, unlike the failures above that also
// give empty text.
TEST_F(HttpClientTest, EmptyBodyGivesEmptyText) {
    server.Serve("/empty", testing::HtmlReply(""));
    const FetchResult result = client.Fetch({Url("/empty")});
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.body, "");
}

// The server is destroyed in the inner scope, so its port is no longer listening when the client
// connects and the fetch fails as refused.
TEST(HttpClient, RefusedConnectionGivesEmptyText) {
    std::string url;
    {
        FakeMarketplace gone;
        url = gone.BaseUrl() + "/Search";
    }
    HttpClient client(QuickOptions());
    EXPECT_EQ(FetchPage(client, url), "");
    EXPECT_EQ(client.Fetch({url}).failure, FetchFailure::Refused);
    // Malformed and empty addresses give empty text; an empty address and a non-HTTP scheme both
    // fail as BadAddress.
    EXPECT_EQ(FetchPage(client, "not a url"), "");
    EXPECT_EQ(FetchPage(client, ""), "");
    EXPECT_EQ(client.Fetch({""}).failure, FetchFailure::BadAddress);
    EXPECT_EQ(client.Fetch({"ftp://127.0.0.1/"}).failure, FetchFailure::BadAddress);
}

// Both the plain body over the cap and the gzip body that exceeds it only after inflation fail as
// TooLarge, not as an encoding or network error.
TEST(HttpClient, CapOnTheBodyFailsAsTooLarge) {
    FakeMarketplace server;
    HttpClientOptions options = QuickOptions();
    options.maxBodyBytes = 1 << 20;
    HttpClient capped(options);
    server.Serve("/big", testing::HtmlReply(std::string(2 << 20, 'b')));
    server.Serve("/bomb",
                 testing::Encoded(testing::HtmlReply(std::string(8 << 20, '\0')), Coding::Gzip));
    EXPECT_EQ(capped.Fetch({server.BaseUrl() + "/big"}).failure, FetchFailure::TooLarge);
    EXPECT_EQ(capped.Fetch({server.BaseUrl() + "/bomb", Compression::Offered}).failure,
              FetchFailure::TooLarge);
}

TEST_F(HttpClientTest, CancelCutsOffAFetchThatWaits) {
    CancelSource cancel;
    // Default options are used so no limit of the client's own could end the hanging fetch before
    // the cancel does.
    HttpClientOptions options;  // the real 90-second limits: only the cancel can end this
    options.cancel = &cancel;
    HttpClient patient(options);
    HttpReply reply = testing::HtmlReply("never");
    reply.delivery = Delivery::NeverAnswer;
    server.Serve("/hang", reply);
    auto fetch = std::async(std::launch::async, [&] { return patient.Fetch({Url("/hang")}); });
    // Waiting until the server has the request makes sure the cancel lands on a fetch already in
    // flight.
    ASSERT_TRUE(server.WaitForRequests(1, 30s));
    cancel.Cancel();
    ASSERT_EQ(fetch.wait_for(60s), std::future_status::ready);
    const FetchResult result = fetch.get();
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(result.failure, FetchFailure::Cancelled);
    EXPECT_EQ(result.body, "");
    // Once cancelled, later fetches do not even start.
    EXPECT_TRUE(patient.Fetch({Url("/hang")}).cancelled);
    // The one request is the first fetch; the fetch after the cancel never reached the server.
    EXPECT_EQ(server.Requests().size(), 1u);
}

}  // namespace
}  // namespace velmora::web
