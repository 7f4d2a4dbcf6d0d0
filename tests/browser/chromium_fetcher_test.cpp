// The seller's own Chromium as a page engine, against pages served on
// loopback: a plain page, a list a script builds late, what the page and the
// server see of the browser, a server that refuses or never answers, a stop,
// a page that leaves the marketplace, and the browser process's life. The
// cases share one browser where they can: each start costs about a second.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "browser/chromium_fetcher.h"
#include "browser/chromium_pipe.h"
#include "marketplace_double/fake_marketplace.h"
#include "marketplace_double/replies.h"
#include "tests/browser/list_reply_page.h"
#include "web/cancel.h"

extern char** environ;

namespace velmora::browser {
namespace {

using namespace std::chrono_literals;
using velmora::testing::FakeMarketplace;
using velmora::testing::HtmlReply;
using velmora::testing::HttpReply;

// Nothing here should take near this long; a hang fails instead of stalling.
constexpr auto kWatchdog = 120s;

// A shell that, a while after it loaded, draws its list ten cards at a time
// under class names made up on the spot, with a recommendation box beside it.
constexpr const char* kLateCardsPage = R"html(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>搜索</title>
<style>.c { height: 120px; }</style></head>
<body><div id="root"></div>
<script>
window.addEventListener('load', function () {
  setTimeout(function () {
    var side = document.createElement('div');
    side.innerHTML = '<div data-sku="900001" title="推荐"></div>';
    document.body.appendChild(side);
  }, 800);
  var list = document.createElement('div');
  list.className = 'list_' + Math.random().toString(36).slice(2);
  document.getElementById('root').appendChild(list);
  var drawn = 0;
  function draw() {
    for (var i = 0; i < 10; i++, drawn++) {
      var card = document.createElement('div');
      card.className = 'c card_' + Math.random().toString(36).slice(2);
      card.setAttribute('data-sku', String(100000 + drawn));
      card.setAttribute('title', '手机壳 ' + drawn);
      list.appendChild(card);
    }
    if (drawn < 30) setTimeout(draw, 300);
  }
  setTimeout(draw, 800);
});
</script></body></html>)html";

// Writes what the page sees of its browser into the document.
constexpr const char* kIdentityPage = R"html(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>who</title></head><body><pre id="who"></pre>
<script>
var brands = navigator.userAgentData ?
    navigator.userAgentData.brands.map(function (b) { return b.brand; }).join('|') : 'none';
document.getElementById('who').textContent =
    'ua=' + navigator.userAgent + '\nwebdriver=' + navigator.webdriver + '\nbrands=' + brands;
</script></body></html>)html";

std::string HeaderOf(const velmora::testing::ReceivedRequest& request, std::string_view name) {
    for (const auto& [key, value] : request.headers) {
        if (key.size() == name.size() &&
            std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) ==
                       std::tolower(static_cast<unsigned char>(b));
            })) {
            return value;
        }
    }
    return {};
}

// A port nothing listens on: bound, then let go.
std::uint16_t ClosedPort() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

// Whether any process is left in the group the browser was started in.
bool GroupHasProcesses(pid_t group) {
    bool found = false;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) {
            continue;
        }
        // pid (comm) state ppid pgrp ...: the name may hold blanks and brackets.
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        char state = 0;
        int parent = 0;
        int pgrp = 0;
        // A zombie left by a killed browser's helper belongs to init, which reaps it.
        if (std::sscanf(line.c_str() + close + 1, " %c %d %d", &state, &parent, &pgrp) == 3 &&
            pgrp == group && (state != 'Z' || parent == getpid())) {
            found = true;
        }
    }
    return found;
}

class TempProfile {
  public:
    TempProfile() {
        std::string name = (std::filesystem::temp_directory_path() / "velmora-profile-XXXXXX");
        path_ = mkdtemp(name.data());
    }
    ~TempProfile() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& Path() const { return path_; }

  private:
    std::filesystem::path path_;
};

ChromiumSetup SetupFor(const std::filesystem::path& executable,
                       const std::filesystem::path& profile, const FakeMarketplace& market) {
    ChromiumSetup setup;
    setup.executable = executable;
    setup.profileFolder = profile;
    setup.hosts.search = market.BaseUrl();
    setup.settleBound = 15s;
    setup.emptyHold = 1500ms;
    setup.pollInterval = 100ms;
    return setup;
}

// Runs a fetch on a worker, so a hang is a failure and not a stalled run.
web::FetchResult FetchWithWatchdog(web::PageFetcher& fetcher, const web::FetchRequest& request) {
    auto pending = std::async(std::launch::async, [&] { return fetcher.Fetch(request); });
    if (pending.wait_for(kWatchdog) != std::future_status::ready) {
        ADD_FAILURE() << "the fetch of " << request.url << " never ended";
        std::abort();
    }
    return pending.get();
}

class ChromiumFetcherTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        executable_ = FindChromium();
        if (!executable_) {
            return;
        }
        market_ = new FakeMarketplace();
        profile_ = new TempProfile();
        fetcher_ = new ChromiumFetcher(SetupFor(*executable_, profile_->Path(), *market_));
    }
    static void TearDownTestSuite() {
        delete fetcher_;
        delete profile_;
        delete market_;
        fetcher_ = nullptr;
        profile_ = nullptr;
        market_ = nullptr;
    }
    void SetUp() override {
        if (!executable_) {
            GTEST_SKIP() << "no Chromium or Chrome installed";
        }
    }

    web::FetchResult Fetch(const std::string& path,
                           std::optional<std::chrono::steady_clock::time_point> deadline = {},
                           const web::CancelSource* stop = nullptr) {
        web::FetchRequest request;
        request.url = market_->BaseUrl() + path;
        request.deadline = deadline;
        request.stop = stop;
        return FetchWithWatchdog(*fetcher_, request);
    }

    static inline std::optional<std::filesystem::path> executable_;
    static inline FakeMarketplace* market_ = nullptr;
    static inline TempProfile* profile_ = nullptr;
    static inline ChromiumFetcher* fetcher_ = nullptr;
};

TEST_F(ChromiumFetcherTest, ReadsAPlainPageAsRendered) {
    market_->Serve("/plain", HtmlReply("<!DOCTYPE html><html><head><meta charset=\"gbk\">"
                                       "<title>t</title></head><body><p id=\"p\">plain</p>"
                                       "<script>document.getElementById('p').textContent += "
                                       "' 手机壳';</script></body></html>"));
    const web::FetchResult result = Fetch("/plain");
    ASSERT_TRUE(result.ok) << web::FetchFailureName(result.failure) << " "
                           << fetcher_->LastTrace().detail;
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.effectiveUrl, market_->BaseUrl() + "/plain");
    EXPECT_EQ(result.contentType, "text/html; charset=utf-8");
    EXPECT_EQ(result.body.rfind("<!DOCTYPE html>", 0), 0u) << result.body.substr(0, 80);
    // The script's text, in UTF-8 whatever the page said it was in.
    EXPECT_NE(result.body.find("plain 手机壳</p>"), std::string::npos) << result.body;
    EXPECT_TRUE(fetcher_->LastTrace().settled);
    EXPECT_FALSE(fetcher_->BrowserVersion().empty());
}

TEST_F(ChromiumFetcherTest, AnErrorStatusIsThePagesAndARedirectOnTheMarketplaceIsFollowed) {
    HttpReply missing = HtmlReply("<html><body>no such page</body></html>");
    missing.status = 404;
    market_->Serve("/missing", missing);
    market_->Serve("/moved", velmora::testing::Redirect(302, market_->BaseUrl() + "/target"));
    market_->Serve("/target", HtmlReply("<html><body>arrived</body></html>"));

    const web::FetchResult notFound = Fetch("/missing");
    ASSERT_TRUE(notFound.ok) << web::FetchFailureName(notFound.failure);
    EXPECT_EQ(notFound.status, 404);
    EXPECT_NE(notFound.body.find("no such page"), std::string::npos);

    const web::FetchResult moved = Fetch("/moved");
    ASSERT_TRUE(moved.ok) << web::FetchFailureName(moved.failure);
    EXPECT_EQ(moved.status, 200);
    EXPECT_EQ(moved.effectiveUrl, market_->BaseUrl() + "/target");
    EXPECT_NE(moved.body.find("arrived"), std::string::npos);
}

TEST_F(ChromiumFetcherTest, SettlesOnCardsAScriptDrawsLate) {
    market_->Serve("/late", HtmlReply(kLateCardsPage));
    const web::FetchResult result = Fetch("/late");
    ASSERT_TRUE(result.ok) << web::FetchFailureName(result.failure);
    for (int i = 0; i < 30; ++i) {
        EXPECT_NE(result.body.find("data-sku=\"" + std::to_string(100000 + i) + "\""),
                  std::string::npos)
            << "card " << i;
    }
    const ChromiumTrace trace = fetcher_->LastTrace();
    EXPECT_TRUE(trace.settled);
    // The list's cards, not the recommendation beside it.
    EXPECT_EQ(trace.lastProductCount, 30);
}

TEST_F(ChromiumFetcherTest, HandsOverWhatThePagesOwnListRepliesNamedInPageOrder) {
    velmora::testing::ServeListReplyPage(*market_);
    const web::FetchResult result = Fetch("/list-page?swap");
    ASSERT_TRUE(result.ok) << web::FetchFailureName(result.failure);
    ASSERT_TRUE(result.listedSkus.has_value());
    EXPECT_EQ(*result.listedSkus, velmora::testing::ListReplyPageSkus());
    // The cards as drawn: two of them in another order than sent.
    EXPECT_LT(result.body.find("data-sku=\"100005\""), result.body.find("data-sku=\"100004\""));

    market_->Serve("/plain-list",
                   HtmlReply("<html><body><div data-sku=\"1\">one</div></body></html>"));
    const web::FetchResult plain = Fetch("/plain-list");
    ASSERT_TRUE(plain.ok) << web::FetchFailureName(plain.failure);
    EXPECT_FALSE(plain.listedSkus.has_value());
}

TEST_F(ChromiumFetcherTest, PresentsAsChromeToThePageAndTheServer) {
    market_->Serve("/who", HtmlReply(kIdentityPage));
    const web::FetchResult result = Fetch("/who");
    ASSERT_TRUE(result.ok) << web::FetchFailureName(result.failure);
    EXPECT_EQ(result.body.find("Headless"), std::string::npos) << result.body;
    EXPECT_NE(result.body.find("ua=Mozilla/5.0"), std::string::npos) << result.body;
    EXPECT_NE(result.body.find("Chrome/"), std::string::npos) << result.body;
    EXPECT_NE(result.body.find("webdriver=false"), std::string::npos) << result.body;
    const auto requests = market_->RequestsFor("/who");
    ASSERT_FALSE(requests.empty());
    const std::string agent = HeaderOf(requests.back(), "User-Agent");
    EXPECT_NE(agent.find("Chrome/"), std::string::npos) << agent;
    EXPECT_EQ(agent.find("Headless"), std::string::npos) << agent;
    EXPECT_EQ(HeaderOf(requests.back(), "sec-ch-ua").find("Headless"), std::string::npos);
}

TEST_F(ChromiumFetcherTest, NothingListeningIsRefused) {
    web::FetchRequest request;
    request.url = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/Search";
    const web::FetchResult result = FetchWithWatchdog(*fetcher_, request);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.failure, web::FetchFailure::Refused) << web::FetchFailureName(result.failure);
}

TEST_F(ChromiumFetcherTest, AServerThatNeverAnswersEndsAtTheDeadline) {
    HttpReply silent;
    silent.delivery = velmora::testing::Delivery::NeverAnswer;
    market_->Serve("/silent", silent);
    const web::FetchResult result = Fetch("/silent", std::chrono::steady_clock::now() + 1500ms);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.failure, web::FetchFailure::Timeout) << web::FetchFailureName(result.failure);
}

TEST_F(ChromiumFetcherTest, AStopEndsAFetchUnderWay) {
    HttpReply silent;
    silent.delivery = velmora::testing::Delivery::NeverAnswer;
    market_->Serve("/stalled", silent);
    const std::size_t before = market_->Requests().size();
    web::CancelSource stop;
    std::thread stopper([&] {
        // Once the browser is waiting on the server.
        market_->WaitForRequests(before + 1, kWatchdog);
        stop.Cancel();
    });
    // No deadline of its own: only the stop can end it in time.
    const web::FetchResult result = Fetch("/stalled", std::nullopt, &stop);
    stopper.join();
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(result.failure, web::FetchFailure::Cancelled);
    // The browser is still good for the next page.
    market_->Serve("/after", HtmlReply("<html><body>after</body></html>"));
    EXPECT_TRUE(Fetch("/after").ok);
}

TEST_F(ChromiumFetcherTest, APageLeavingTheMarketplaceFailsAndTheOtherHostHearsNothing) {
    FakeMarketplace elsewhere;
    elsewhere.Serve("/", HtmlReply("<html><body>elsewhere</body></html>"));
    market_->Serve("/away", velmora::testing::Redirect(302, elsewhere.BaseUrl() + "/"));
    market_->Serve("/scripted", HtmlReply("<html><body><script>location.href = '" +
                                          elsewhere.BaseUrl() + "/';</script></body></html>"));
    for (const char* path : {"/away", "/scripted"}) {
        const web::FetchResult result = Fetch(path);
        EXPECT_FALSE(result.ok) << path;
        EXPECT_EQ(result.failure, web::FetchFailure::OffMarketplaceRedirect)
            << path << ": " << web::FetchFailureName(result.failure);
    }
    EXPECT_TRUE(elsewhere.Requests().empty());
}

TEST_F(ChromiumFetcherTest, AnAddressThatIsNoWebPageFailsWithoutLoading) {
    for (const char* url : {"", "file:///etc/passwd", "javascript:1", "http://"}) {
        web::FetchRequest request;
        request.url = url;
        EXPECT_EQ(fetcher_->Fetch(request).failure, web::FetchFailure::BadAddress) << url;
    }
}

// A fetcher of its own: the browser dies under it, is started again, and
// goes with the fetcher, helpers and all.
TEST(ChromiumFetcherLife, ABrowserThatDiedIsStartedAgainAndNoneOutlivesTheFetcher) {
    const std::optional<std::filesystem::path> executable = FindChromium();
    if (!executable) {
        GTEST_SKIP() << "no Chromium or Chrome installed";
    }
    FakeMarketplace market;
    market.Serve("/page", HtmlReply("<html><body>page</body></html>"));
    TempProfile profile;
    auto fetcher = std::make_unique<ChromiumFetcher>(SetupFor(*executable, profile.Path(), market));
    EXPECT_EQ(fetcher->BrowserProcess(), std::nullopt);
    web::FetchRequest request;
    request.url = market.BaseUrl() + "/page";

    ASSERT_TRUE(FetchWithWatchdog(*fetcher, request).ok);
    const std::optional<pid_t> first = fetcher->BrowserProcess();
    ASSERT_TRUE(first.has_value());
    // The browser was started in a group of its own; ending all of it is a crash.
    ASSERT_EQ(kill(-*first, SIGKILL), 0);

    const web::FetchResult again = FetchWithWatchdog(*fetcher, request);
    ASSERT_TRUE(again.ok) << web::FetchFailureName(again.failure);
    const std::optional<pid_t> second = fetcher->BrowserProcess();
    ASSERT_TRUE(second.has_value());
    EXPECT_NE(*second, *first);

    fetcher.reset();
    // Reaped, both of them: neither is a child of ours any more, zombie or not.
    for (const pid_t pid : {*first, *second}) {
        int status = 0;
        EXPECT_EQ(waitpid(pid, &status, WNOHANG), -1) << pid;
        EXPECT_EQ(errno, ECHILD);
        EXPECT_FALSE(GroupHasProcesses(pid)) << "a process of browser " << pid << " is left";
    }
    // The profile is free for the window, or the next program.
    EXPECT_EQ(ProfileHolder(profile.Path()), std::nullopt);
}

// A display for the browser's own window: the session's, else a virtual one
// started here (and ended with the test).
class Display {
  public:
    Display() {
        if (const char* present = std::getenv("DISPLAY"); present != nullptr && *present != 0) {
            name_ = present;
            return;
        }
        const std::optional<std::filesystem::path> xvfb = FindOnPath("Xvfb");
        int numbers[2];
        if (!xvfb || pipe2(numbers, O_CLOEXEC) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, numbers[1], 3);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        std::string program = xvfb->string();
        std::string displayFd = "-displayfd";
        std::string three = "3";
        std::string screen = "-screen";
        std::string zero = "0";
        std::string size = "1280x1024x24";
        char* argv[] = {program.data(), displayFd.data(), three.data(), screen.data(),
                        zero.data(),    size.data(),      nullptr};
        if (posix_spawn(&server_, program.c_str(), &actions, nullptr, argv, environ) != 0) {
            server_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(numbers[1]);
        std::string number;
        char c = 0;
        while (server_ > 0 && read(numbers[0], &c, 1) == 1 && c != '\n') {
            number += c;
        }
        close(numbers[0]);
        if (!number.empty()) {
            name_ = ":" + number;
            setenv("DISPLAY", name_.c_str(), 1);
        }
    }
    ~Display() {
        if (server_ > 0) {
            unsetenv("DISPLAY");
            kill(server_, SIGTERM);
            int status = 0;
            waitpid(server_, &status, 0);
        }
    }
    bool Available() const { return !name_.empty(); }

  private:
    static std::optional<std::filesystem::path> FindOnPath(const std::string& name) {
        for (const char* folder : {"/usr/bin", "/usr/local/bin", "/bin"}) {
            const std::filesystem::path candidate = std::filesystem::path(folder) / name;
            if (access(candidate.c_str(), X_OK) == 0) {
                return candidate;
            }
        }
        return std::nullopt;
    }

    std::string name_;
    pid_t server_ = -1;
};

// The window takes the profile from the headless browser, is closed by a
// stop, and leaves the profile free; the next fetch starts headless again.
TEST(ChromiumWindow, TakesTheProfileFromTheFetcherAndGivesItBack) {
    const std::optional<std::filesystem::path> executable = FindChromium();
    if (!executable) {
        GTEST_SKIP() << "no Chromium or Chrome installed";
    }
    Display display;
    if (!display.Available()) {
        GTEST_SKIP() << "no display and no Xvfb to make one";
    }
    FakeMarketplace market;
    market.Serve("/page", HtmlReply("<html><body>page</body></html>"));
    market.Serve("/login", HtmlReply("<html><body>sign in here</body></html>"));
    TempProfile profile;
    ChromiumFetcher fetcher(SetupFor(*executable, profile.Path(), market));
    web::FetchRequest request;
    request.url = market.BaseUrl() + "/page";
    ASSERT_TRUE(FetchWithWatchdog(fetcher, request).ok);
    ASSERT_NE(ProfileHolder(profile.Path()), std::nullopt);
    const pid_t headless = *fetcher.BrowserProcess();

    web::CancelSource stop;
    std::string problem;
    auto window = std::async(std::launch::async, [&] {
        return fetcher.OpenWindow(market.BaseUrl() + "/login", &stop, &problem);
    });
    // The window shows the page: it could only open once the headless browser let go.
    const auto giveUp = std::chrono::steady_clock::now() + kWatchdog;
    while (market.RequestsFor("/login").empty() && std::chrono::steady_clock::now() < giveUp &&
           window.wait_for(50ms) != std::future_status::ready) {
    }
    EXPECT_FALSE(market.RequestsFor("/login").empty()) << problem;
    EXPECT_EQ(fetcher.BrowserProcess(), std::nullopt);
    EXPECT_FALSE(GroupHasProcesses(headless));
    stop.Cancel();
    ASSERT_EQ(window.wait_for(kWatchdog), std::future_status::ready);
    EXPECT_TRUE(window.get()) << problem;
    EXPECT_EQ(ProfileHolder(profile.Path()), std::nullopt);

    const web::FetchResult again = FetchWithWatchdog(fetcher, request);
    EXPECT_TRUE(again.ok) << web::FetchFailureName(again.failure);
}

}  // namespace
}  // namespace velmora::browser
