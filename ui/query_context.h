// What every query receives: the window contract, the four shared variables,
// the marketplace's hosts, the HTTP client, the pause and the program-wide
// cancel signal. Shared by pointer so that windows opened from the main window
// may outlive it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "ui/controls.h"
#include "web/cancel.h"
#include "web/hosts.h"

namespace velmora::web {
class HttpClient;
class PageFetcher;
}  // namespace velmora::web

namespace velmora::ui {

// Waits `milliseconds`; returns false when the wait ended because the program
// is closing. Tests install one that records instead of sleeping.
using PauseFunction = std::function<bool(int64_t milliseconds)>;

class QueryContext {
  public:
    explicit QueryContext(std::shared_ptr<Controls> controls, web::MarketplaceHosts hosts = {});
    QueryContext(const QueryContext&) = delete;
    QueryContext& operator=(const QueryContext&) = delete;

    // The shared variables: plain 32-bit integers, each read and written whole.
    // No ordering between them is relied on.
    std::atomic<int32_t> pageRowCount{0};        // products on the page parsed last
    std::atomic<int32_t> keywordWalkActive{0};   // 1 while the keyword walk may go on
    std::atomic<int32_t> categoryWalkActive{0};  // 1 while the category walk may go on
    std::atomic<int32_t> detailRowIndex{0};      // row picked at the last list click, or -1

    Controls& Window() const { return *controls_; }
    const std::shared_ptr<Controls>& WindowPointer() const { return controls_; }

    const web::MarketplaceHosts& Hosts() const { return hosts_; }

    // Fired once when the main window closes; every fetch and pause watches it.
    web::CancelSource& Cancel() { return cancel_; }
    const web::CancelSource& Cancel() const { return cancel_; }
    bool IsClosing() const { return cancel_.IsCancelled(); }

    // Null until the program installs one; install before any worker starts.
    web::HttpClient* Http() const { return http_.get(); }
    void SetHttpClient(std::shared_ptr<web::HttpClient> http);
    // Where rank pages come from: the browser engine's fetcher while one is
    // set, else the HTTP client; null without either.
    web::PageFetcher* Fetcher() const;
    // Set on the window thread between queries; a query keeps the fetcher it
    // started with. Null goes back to the HTTP client.
    void SetBrowserFetcher(web::PageFetcher* browser) { browser_ = browser; }
    bool FetchesThroughBrowser() const { return browser_.load() != nullptr; }
    // The browser's name for the status line; empty while pages come directly.
    std::string BrowserName() const;

    // By default a real wait that closing the program cuts short. Replace
    // before any worker starts.
    void SetPause(PauseFunction pause);
    bool Pause(int64_t milliseconds) const { return pause_(milliseconds); }
    // Pause, which also ends early, returning false, when `stop` fires (a
    // replaced pause is asked first and `stop` looked at after it).
    bool Pause(int64_t milliseconds, const web::CancelSource* stop) const;

  private:
    std::shared_ptr<Controls> controls_;
    web::MarketplaceHosts hosts_;
    web::CancelSource cancel_;
    std::shared_ptr<web::HttpClient> http_;
    std::atomic<web::PageFetcher*> browser_{nullptr};
    PauseFunction pause_;
    bool realPause_ = true;
};

}  // namespace velmora::ui
