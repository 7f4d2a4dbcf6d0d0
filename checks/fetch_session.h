// Where a front end's checks get their pages: the one fetch session of a
// program (the window's, or velmora-check's). It owns the HTTP client, the
// program-wide close signal that every fetch and pause watches, the pacing
// between requests, and, while the seller reads through a browser, that
// browser's fetcher. Each check takes its engine context from here.
//
// The browser fetcher is held by shared pointer, and a check holds the one it
// started with until it ends: swapping or removing the browser between
// queries never frees a fetcher that a worker is still inside. Whoever
// installs a fetcher whose object must die on a particular thread (Qt
// WebEngine's, on the window thread) gives it a deleter that sends it there.
//
// Qt-free; below the window and velmora-check, beside the checks they run.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "ranking/engine_context.h"
#include "web/cancel.h"
#include "web/hosts.h"
#include "web/page_fetcher.h"

namespace velmora::web {
class HttpClient;
}

namespace velmora::checks {

// Waits `milliseconds`; returns false when the wait ended because the program
// is closing. Tests install one that records instead of sleeping.
using PauseFunction = std::function<bool(int64_t milliseconds)>;

// One check's hold on the session: the engine context it runs with, and the
// fetcher that context points at, kept alive until this goes. Copies share
// the hold.
class SessionCheck {
  public:
    const ranking::EngineContext& Context() const { return context_; }
    // The name of the browser reading this check's pages; empty for the
    // plain client, or with no fetcher at all.
    std::string EngineName() const { return fetcher_ ? fetcher_->EngineName() : std::string(); }

  private:
    friend class FetchSession;

    std::shared_ptr<web::PageFetcher> fetcher_;
    ranking::EngineContext context_;
};

class FetchSession {
  public:
    explicit FetchSession(web::MarketplaceHosts hosts = {});
    FetchSession(const FetchSession&) = delete;
    FetchSession& operator=(const FetchSession&) = delete;

    const web::MarketplaceHosts& Hosts() const { return hosts_; }

    // Fired once when the program closes (the window, or Ctrl-C): every
    // fetch, pause and check of the session watches it.
    web::CancelSource& Closing() { return closing_; }
    const web::CancelSource& Closing() const { return closing_; }
    bool IsClosing() const { return closing_.IsCancelled(); }

    // The plain client, null until one is installed. Its options should name
    // Closing() as their cancel, so closing cuts its fetches off too.
    std::shared_ptr<web::HttpClient> Http() const;
    void SetHttpClient(std::shared_ptr<web::HttpClient> http);

    // Where a check started now reads its pages: the browser's fetcher while
    // one is installed, else the HTTP client; null without either.
    std::shared_ptr<web::PageFetcher> Fetcher() const;
    // From any thread. A check under way keeps the fetcher it started with;
    // null goes back to the HTTP client.
    void SetBrowserFetcher(std::shared_ptr<web::PageFetcher> browser);
    bool FetchesThroughBrowser() const;

    // By default a real wait that closing cuts short. Replace before any
    // check starts; an empty function restores the real wait.
    void SetPause(PauseFunction pause);
    bool Pause(int64_t milliseconds) const { return pause_(milliseconds); }
    // Pause, which also ends early, returning false, when `stop` fires (a
    // replaced pause is asked first and `stop` looked at after it).
    bool Pause(int64_t milliseconds, const web::CancelSource* stop) const;

    // The engine context of a check starting now: the current fetcher (held
    // until the returned check goes), the hosts, the pause, and a stop that
    // ends the check at once when the program closes and otherwise asks
    // `stop` (none: the check runs to its end). `pageCut` (may be null) cuts
    // off the page under way and ends pauses early, as EngineContext says.
    // The session must outlive the check.
    SessionCheck StartCheck(std::function<ranking::StopLevel()> stop = {},
                            const web::CancelSource* pageCut = nullptr) const;

  private:
    const web::MarketplaceHosts hosts_;
    web::CancelSource closing_;
    mutable std::mutex fetchersMutex_;
    std::shared_ptr<web::HttpClient> http_;
    std::shared_ptr<web::PageFetcher> browser_;
    PauseFunction pause_;
    bool realPause_ = true;
};

}  // namespace velmora::checks
