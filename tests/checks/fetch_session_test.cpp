// The fetch session a front end's checks read through: a browser fetcher that
// is let go of while a check is inside it stays alive until that check ends,
// closing and a page cut reach every pause, and a check with nothing to fetch
// through fails its fetches instead of touching anything.
#include "checks/fetch_session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "marketplace_double/fake_marketplace.h"
#include "marketplace_double/replies.h"
#include "ranking/page_fetch.h"
#include "tests/support/short_limits.h"
#include "web/http_client.h"

namespace velmora::checks {
namespace {

// Generous: only a hung test ever waits this long.
constexpr std::chrono::seconds kWatchdog{60};

// A one-way signal a test waits on with a watchdog.
class Signal {
  public:
    void Fire() {
        std::lock_guard lock(mutex_);
        fired_ = true;
        changed_.notify_all();
    }
    bool Wait() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kWatchdog, [this] { return fired_; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool fired_ = false;
};

// A browser whose fetch tells that it began and then holds until released;
// its end is recorded, so a test sees whether anything still held it.
class HeldBrowser final : public web::PageFetcher {
  public:
    HeldBrowser(Signal& entered, Signal& release, std::atomic<bool>& destroyed)
        : entered_(entered), release_(release), destroyed_(destroyed) {}
    ~HeldBrowser() override { destroyed_ = true; }

    web::FetchResult Fetch(const web::FetchRequest& request) override {
        entered_.Fire();
        const bool released = release_.Wait();
        // Reading a member after the release: freed memory would show here
        // under the sanitizers.
        web::FetchResult result;
        result.ok = released && !destroyed_;
        result.status = 200;
        result.body = name_ + " read " + request.url;
        return result;
    }
    std::chrono::steady_clock::time_point UserPageDeadline() const override {
        return std::chrono::steady_clock::now() + kWatchdog;
    }
    std::string EngineName() const override { return name_; }

  private:
    Signal& entered_;
    Signal& release_;
    std::atomic<bool>& destroyed_;
    const std::string name_ = "held browser";
};

// A browser that answers at once.
class QuickBrowser final : public web::PageFetcher {
  public:
    web::FetchResult Fetch(const web::FetchRequest&) override {
        web::FetchResult result;
        result.ok = true;
        result.body = "quick";
        return result;
    }
    std::chrono::steady_clock::time_point UserPageDeadline() const override {
        return std::chrono::steady_clock::now() + kWatchdog;
    }
    std::string EngineName() const override { return "quick browser"; }
};

// What the window thread does to the browser while a check is inside it.
enum class LetGo {
    Remove,   // back to the HTTP client
    Replace,  // another browser instead
};

std::string LetGoName(const ::testing::TestParamInfo<LetGo>& info) {
    return info.param == LetGo::Remove ? "Removed" : "Replaced";
}

void PrintTo(LetGo letGo, std::ostream* out) {
    *out << (letGo == LetGo::Remove ? "removed" : "replaced");
}

class BrowserLetGoDuringAFetch : public ::testing::TestWithParam<LetGo> {
  protected:
    void SetUp() override {
        server.Serve("/Search", testing::HtmlReply("<html>direct</html>"));
        session.SetHttpClient(
            std::make_shared<web::HttpClient>(testing::ShortLimitOptions(&session.Closing())));
    }

    testing::FakeMarketplace server;
    FetchSession session;
};

TEST_P(BrowserLetGoDuringAFetch, TheCheckKeepsItsBrowserToItsEndAndTheNextCheckTakesTheNewOne) {
    Signal entered;
    Signal release;
    std::atomic<bool> destroyed{false};
    session.SetBrowserFetcher(std::make_shared<HeldBrowser>(entered, release, destroyed));

    // The check starts with the browser, and fetches on a worker.
    auto check = std::make_unique<SessionCheck>(session.StartCheck());
    EXPECT_EQ(check->EngineName(), "held browser");
    auto fetched = std::async(std::launch::async, [&check] {
        return ranking::FetchRecorded(check->Context(), "http://search.example/Search?page=1",
                                      web::Compression::None, std::nullopt);
    });
    ASSERT_TRUE(entered.Wait());

    // The window lets go of the browser, from a thread of its own, mid-fetch.
    std::thread remover([this] {
        session.SetBrowserFetcher(GetParam() == LetGo::Replace ? std::make_shared<QuickBrowser>()
                                                               : nullptr);
    });
    remover.join();
    EXPECT_FALSE(destroyed) << "a check inside the browser still holds it";
    EXPECT_EQ(session.FetchesThroughBrowser(), GetParam() == LetGo::Replace);

    release.Fire();
    ASSERT_EQ(fetched.wait_for(kWatchdog), std::future_status::ready);
    const ranking::FetchedText text = fetched.get();
    EXPECT_EQ(text.record.reason, ranking::FailureReason::None);
    EXPECT_EQ(text.text, "held browser read http://search.example/Search?page=1");
    EXPECT_FALSE(destroyed);

    // The check's end is the browser's end.
    check.reset();
    EXPECT_TRUE(destroyed);

    // A check started now reads through what the session has now.
    const SessionCheck next = session.StartCheck();
    const ranking::FetchedText again = ranking::FetchRecorded(
        next.Context(), server.BaseUrl() + "/Search", web::Compression::None, std::nullopt);
    EXPECT_EQ(again.record.reason, ranking::FailureReason::None);
    if (GetParam() == LetGo::Replace) {
        EXPECT_EQ(next.EngineName(), "quick browser");
        EXPECT_EQ(again.text, "quick");
        EXPECT_TRUE(server.Requests().empty());
    } else {
        EXPECT_EQ(next.Context().fetcher, session.Http().get());
        EXPECT_EQ(next.EngineName(), "");
        EXPECT_EQ(again.text, "<html>direct</html>");
        EXPECT_EQ(server.RequestsFor("/Search").size(), 1U);
    }
}

INSTANTIATE_TEST_SUITE_P(FetchSession, BrowserLetGoDuringAFetch,
                         ::testing::Values(LetGo::Remove, LetGo::Replace), LetGoName);

// Which signal ends a check's pause.
enum class Ender {
    Closing,  // the program closes
    PageCut,  // the seller's stop has given the page under way long enough
};

std::string EnderName(const ::testing::TestParamInfo<Ender>& info) {
    return info.param == Ender::Closing ? "Closing" : "PageCut";
}

void PrintTo(Ender ender, std::ostream* out) {
    *out << (ender == Ender::Closing ? "closing" : "page cut");
}

class SignalCutsTheCheckPause : public ::testing::TestWithParam<Ender> {};

TEST_P(SignalCutsTheCheckPause, ThePauseEndsEarlyAndSaysSo) {
    FetchSession session;
    web::CancelSource pageCut;
    const SessionCheck check = session.StartCheck({}, &pageCut);
    std::thread ender([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        (GetParam() == Ender::Closing ? session.Closing() : pageCut).Cancel();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(check.Context().Pause(600'000));
    ender.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, kWatchdog);  // watchdog only
    // Only closing ends the check itself before its next page.
    EXPECT_EQ(check.Context().Stop(),
              GetParam() == Ender::Closing ? ranking::StopLevel::Now : ranking::StopLevel::None);
}

TEST_P(SignalCutsTheCheckPause, AReplacedPauseIsAskedAndTheSignalStillCounts) {
    FetchSession session;
    std::vector<int64_t> asked;
    session.SetPause([&](int64_t milliseconds) {
        asked.push_back(milliseconds);
        return !session.IsClosing();
    });
    web::CancelSource pageCut;
    const SessionCheck check = session.StartCheck({}, &pageCut);
    EXPECT_TRUE(check.Context().Pause(1'800'000));
    (GetParam() == Ender::Closing ? session.Closing() : pageCut).Cancel();
    EXPECT_FALSE(check.Context().Pause(5));
    EXPECT_EQ(asked, (std::vector<int64_t>{1'800'000, 5}));
}

INSTANTIATE_TEST_SUITE_P(FetchSession, SignalCutsTheCheckPause,
                         ::testing::Values(Ender::Closing, Ender::PageCut), EnderName);

TEST(FetchSession, ClosingOverridesTheCallersStopButOtherwiseItIsAsked) {
    FetchSession session;
    std::atomic<bool> sellerStopped{false};
    const SessionCheck check = session.StartCheck([&] {
        return sellerStopped ? ranking::StopLevel::AfterThisPage : ranking::StopLevel::None;
    });
    EXPECT_EQ(check.Context().Stop(), ranking::StopLevel::None);
    sellerStopped = true;
    EXPECT_EQ(check.Context().Stop(), ranking::StopLevel::AfterThisPage);
    session.Closing().Cancel();
    EXPECT_EQ(check.Context().Stop(), ranking::StopLevel::Now);
    EXPECT_EQ(check.Context().hosts.search, session.Hosts().search);
}

TEST(FetchSession, ACheckWithNothingToFetchThroughFailsItsFetch) {
    FetchSession session;
    Signal unused;
    std::atomic<bool> destroyed{false};
    // A browser that came and went leaves nothing behind.
    session.SetBrowserFetcher(std::make_shared<HeldBrowser>(unused, unused, destroyed));
    session.SetBrowserFetcher(nullptr);
    EXPECT_TRUE(destroyed);

    const SessionCheck check = session.StartCheck();
    EXPECT_EQ(check.Context().fetcher, nullptr);
    EXPECT_EQ(check.EngineName(), "");
    const ranking::FetchedText fetched = ranking::FetchRecorded(
        check.Context(), "http://search.example/Search", web::Compression::None, std::nullopt);
    EXPECT_EQ(fetched.record.reason, ranking::FailureReason::Network);
    EXPECT_TRUE(fetched.text.empty());
    EXPECT_EQ(ranking::UserPageDeadline(check.Context()), std::nullopt);
}

TEST(FetchSession, TheDefaultPauseReallyWaits) {
    FetchSession session;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(session.Pause(30));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
}

}  // namespace
}  // namespace velmora::checks
