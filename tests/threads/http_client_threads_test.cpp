// One HTTP client shared by several workers at once, as the program shares it:
// cookies, connections and the closing signal cross threads.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

#include "marketplace_double/fake_marketplace.h"
#include "marketplace_double/header_lookup.h"
#include "marketplace_double/replies.h"
#include "tests/support/short_limits.h"
#include "tests/web/jar_files.h"
#include "web/cancel.h"
#include "web/http_client.h"

namespace velmora::web {
namespace {

using namespace std::chrono_literals;
using testing::Coding;
using testing::Delivery;
using testing::FakeMarketplace;
using testing::HttpReply;

// The shared short limits and direct route, optionally tied to a closing signal.
HttpClientOptions QuickOptions(const CancelSource* cancel = nullptr) {
    return testing::ShortLimitOptions(cancel);
}

TEST(SharedHttpClient, WorkersFetchingAtOnceEachGetTheirOwnPagesAndShareCookies) {
    FakeMarketplace market;
    // Signing in first puts the sid cookie into the client before any worker starts, so every
    // later request should carry it.
    market.Serve("/login", testing::SetCookieReply({"sid=abc; Path=/"}));
    // Each answer echoes its request's query and is gzip-encoded, so a body can only match if it
    // reached the right worker and was decoded.
    market.Handle("/Search", [](const testing::ReceivedRequest& request) {
        return testing::Encoded(testing::HtmlReply("<p>" + request.query + "</p>"), Coding::Gzip);
    });
    HttpClient client(QuickOptions());
    ASSERT_TRUE(client.Fetch({market.BaseUrl() + "/login"}).ok);

    constexpr int kWorkers = 4;
    constexpr int kFetches = 8;
    std::vector<std::future<std::vector<std::string>>> workers;
    for (int w = 0; w < kWorkers; ++w) {
        // Each worker gets its own copy of w, while client and market are shared by reference;
        // four workers times eight fetches give 32 searches.
        workers.push_back(std::async(std::launch::async, [&, w] {
            std::vector<std::string> bodies;
            for (int i = 0; i < kFetches; ++i) {
                const std::string query = "w=" + std::to_string(w) + "&i=" + std::to_string(i);
                bodies.push_back(
                    FetchPage(client, market.BaseUrl() + "/Search?" + query, Compression::Offered));
            }
            return bodies;
        }));
    }
    for (int w = 0; w < kWorkers; ++w) {
        const std::vector<std::string> bodies = workers[w].get();
        ASSERT_EQ(bodies.size(), static_cast<std::size_t>(kFetches));
        for (int i = 0; i < kFetches; ++i) {
            EXPECT_EQ(bodies[i], "<p>w=" + std::to_string(w) + "&i=" + std::to_string(i) + "</p>");
        }
    }
    // All 32 searches reached the server, and each carried the cookie set at sign-in.
    const auto searches = market.RequestsFor("/Search");
    ASSERT_EQ(searches.size(), static_cast<std::size_t>(kWorkers * kFetches));
    for (const auto& request : searches) {
        EXPECT_EQ(testing::HeaderValue(request, "Cookie"), "sid=abc");
    }
}

TEST(SharedHttpClient, ClosingCutsOffEveryWorkerWaitingForAnAnswer) {
    FakeMarketplace market;
    HttpReply silence = testing::HtmlReply("");
    // A reply that never answers keeps each fetch waiting until something else ends it.
    silence.delivery = Delivery::NeverAnswer;
    market.Serve("/hang", silence);
    CancelSource closing;
    HttpClientOptions options;  // the real limits: only closing can end these fetches
    options.cancel = &closing;
    HttpClient client(options);

    constexpr int kWorkers = 3;
    std::vector<std::future<FetchResult>> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.push_back(std::async(std::launch::async,
                                     [&] { return client.Fetch({market.BaseUrl() + "/hang"}); }));
    }
    // Cancelling only after all three requests have arrived makes closing meet fetches that are
    // already waiting, not ones still connecting.
    ASSERT_TRUE(market.WaitForRequests(kWorkers, 60s));
    closing.Cancel();
    for (auto& worker : workers) {
        ASSERT_EQ(worker.wait_for(60s), std::future_status::ready);  // watchdog only
        const FetchResult result = worker.get();
        // A cancelled fetch is reported as cancelled, with the Cancelled failure and not ok.
        EXPECT_TRUE(result.cancelled);
        EXPECT_EQ(result.failure, FetchFailure::Cancelled);
        EXPECT_FALSE(result.ok);
    }
}

TEST(SharedHttpClient, ClosingWhileWorkersStartAndEndFetchesLeavesNoneRunning) {
    // Fetches begin and end all the time, so the closing signal meets waits that
    // are just registering, waiting, or going away.
    FakeMarketplace market;
    market.Serve("/Search", testing::HtmlReply("<p>page</p>"));
    CancelSource closing;
    HttpClient client(QuickOptions(&closing));

    constexpr int kWorkers = 4;
    std::vector<std::future<FetchResult>> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.push_back(std::async(std::launch::async, [&] {
            FetchResult last;
            // Each worker keeps fetching until a fetch reports cancellation, so the loop can end
            // only through closing.
            do {
                last = client.Fetch({market.BaseUrl() + "/Search"});
            } while (!last.cancelled);
            return last;
        }));
    }
    // Waiting for 20 requests in all ensures the workers are busy fetching when closing comes.
    ASSERT_TRUE(market.WaitForRequests(20, 60s));
    closing.Cancel();
    for (auto& worker : workers) {
        ASSERT_EQ(worker.wait_for(60s), std::future_status::ready);  // watchdog only
        const FetchResult result = worker.get();
        EXPECT_EQ(result.failure, FetchFailure::Cancelled);
        // A cancelled fetch hands back no body.
        EXPECT_EQ(result.body, "");
    }
}

// The sign-in window rewrites the jar while workers fetch: each request
// carries exactly one version of the jar's cookie, never none and never two,
// a worker never goes back to an older one, and the last version is what the
// next fetch sends.
TEST(SharedHttpClient, WorkersFetchWhileTheJarIsRewritten) {
    testing::ScratchFolder folder;
    const auto jar = folder / "cookies.txt";
    // Each version one byte longer, so every rewrite differs to a look at the file.
    const auto version = [&](int n) {
        JarCookie cookie;
        cookie.domain = "127.0.0.1";
        cookie.name = "sid";
        cookie.value = std::string(static_cast<std::size_t>(n) + 1, 'v');
        ASSERT_TRUE(WriteCookieJar(jar, {cookie}, nullptr));
    };
    version(0);
    FakeMarketplace market;
    // The answer echoes the Cookie header, or none, followed by the number of Cookie headers, as
    // in sid=vv|1.
    market.Handle("/Search", [](const testing::ReceivedRequest& request) {
        return testing::HtmlReply(testing::HeaderValue(request, "Cookie").value_or("none") + "|" +
                                  std::to_string(testing::HeaderCount(request, "Cookie")));
    });
    HttpClientOptions options = QuickOptions();
    options.cookieJar = jar;
    HttpClient client(options);

    constexpr int kWorkers = 4;
    constexpr int kFetches = 12;
    constexpr int kVersions = 20;
    std::vector<std::future<std::vector<std::string>>> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.push_back(std::async(std::launch::async, [&] {
            std::vector<std::string> bodies;
            for (int i = 0; i < kFetches; ++i) {
                bodies.push_back(FetchPage(client, market.BaseUrl() + "/Search"));
            }
            return bodies;
        }));
    }
    // Twenty rewrites run while the workers fetch, so requests meet the jar before, during and
    // after rewrites.
    for (int n = 1; n <= kVersions; ++n) {
        version(n);
    }
    for (auto& worker : workers) {
        std::size_t last = 0;
        for (const std::string& body : worker.get()) {
            ASSERT_TRUE(body.starts_with("sid=v") && body.ends_with("|1")) << body;
            // The cookie value's length: in sid=vvv|1 the bar is at index 7 and sid= takes 4,
            // giving 3.
            const std::size_t length = body.find('|') - 4;
            // No semicolon means the header holds a single cookie, not two versions joined.
            EXPECT_EQ(body.find(';'), std::string::npos) << body;
            // A worker's lengths never go down, so it never sees an older version after a newer
            // one.
            EXPECT_GE(length, last) << body;
            last = length;
        }
    }
    // After the last rewrite, the next fetch sends the final version of 21 v's.
    EXPECT_EQ(FetchPage(client, market.BaseUrl() + "/Search"),
              "sid=" + std::string(kVersions + 1, 'v') + "|1");
}

}  // namespace
}  // namespace velmora::web
