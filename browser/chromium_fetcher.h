// The seller's own Chromium as a page engine behind the fetcher interface:
// a page is loaded in a tab of a headless browser that keeps the seller's
// persistent profile, scrolled and counted until its list stands still, as
// the built-in engine does, and handed over as its rendered document. The
// browser starts with the first fetch and serves every later one; one that
// died is started again on the next fetch.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "web/cancel.h"
#include "web/hosts.h"
#include "web/page_fetcher.h"

namespace velmora::browser {

class ChromiumProcess;

struct ChromiumSetup {
    // The browser program, from FindChromium.
    std::filesystem::path executable;
    // The persistent profile (cookies, the seller's sign-in); made when missing.
    std::filesystem::path profileFolder;
    // "http://host:port", or none for a direct connection. Every address goes
    // through it, this machine's too. One whose address cannot be read fails
    // every fetch rather than going direct.
    std::optional<std::string> proxy;
    web::MarketplaceHosts hosts;
    // Fired when the program closes: a fetch under way ends at once.
    const web::CancelSource* cancel = nullptr;
    // As the built-in engine's: loading, and a list still changing after it,
    // are given up after this long.
    std::chrono::milliseconds settleBound{20000};
    std::chrono::milliseconds emptyHold{4000};
    std::chrono::milliseconds pollInterval{200};
    int viewWidth = 1280;
    int viewHeight = 900;
};

// What the fetcher saw of its last fetch, for tests and logs.
struct ChromiumTrace {
    int looks = 0;
    int lastProductCount = 0;
    bool settled = false;
    // The browser's own account, when the failure has one ("net::ERR_…",
    // "the profile is in use by host-123").
    std::string detail;
};

class ChromiumFetcher final : public web::PageFetcher {
  public:
    explicit ChromiumFetcher(ChromiumSetup setup);
    // Closes the browser (it saves the profile), and kills and reaps it when it
    // does not go within a few seconds.
    ~ChromiumFetcher() override;
    ChromiumFetcher(const ChromiumFetcher&) = delete;
    ChromiumFetcher& operator=(const ChromiumFetcher&) = delete;

    web::FetchResult Fetch(const web::FetchRequest& request) override;
    std::chrono::steady_clock::time_point UserPageDeadline() const override;
    bool LoadsSecondHalfItself() const override { return true; }
    // "Chromium 156" once it ran, from the version it reported.
    std::string EngineName() const override;
    std::string EngineId() const override { return "chromium"; }

    // Shows the browser's own window on `url` in the same profile (to sign
    // in, or to pass a verification), and returns once the seller closed it,
    // `stop` or the setup's cancel fired (the window is closed then), or it
    // could not be opened (false, `problem` says why). The headless browser
    // holds the profile while it runs, so it is ended first (a fetch under way
    // is waited for) and started again by the next fetch.
    bool OpenWindow(const std::string& url, const web::CancelSource* stop, std::string* problem);

    ChromiumTrace LastTrace() const;
    // The running browser's process, for tests: none before the first fetch.
    std::optional<pid_t> BrowserProcess() const;
    // The version the browser reported, "156.0.8078.149"; empty before it ran.
    std::string BrowserVersion() const;

  private:
    struct Browser;
    struct Load;

    bool EnsureBrowser(const web::FetchRequest& request,
                       std::chrono::steady_clock::time_point until, std::string* detail);
    void EndBrowser();

    const ChromiumSetup setup_;
    const bool routeUsable_;
    // One page at a time, and the window and fetches never together.
    std::timed_mutex serial_;
    std::unique_ptr<Browser> browser_;
    mutable std::mutex stateMutex_;
    ChromiumTrace lastTrace_;
    std::optional<pid_t> pid_;
    std::string version_;
};

// The window alone, for a program that fetches no page itself. The profile
// must not be held by another browser (see ProfileHolder).
bool OpenChromiumWindow(const ChromiumSetup& setup, const std::string& url,
                        const web::CancelSource* stop, std::string* problem);

// How the browser's network error names ("net::ERR_CONNECTION_REFUSED") read
// as fetch failures.
web::FetchFailure FailureOfNetErrorText(std::string_view errorText);

// The user agent to present, from the browser's own: no headless mark.
std::string PresentedUserAgent(std::string_view browserUserAgent);

}  // namespace velmora::browser
