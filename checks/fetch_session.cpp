#include "checks/fetch_session.h"

#include <utility>

#include "web/http_client.h"
#include "web/pause.h"

namespace velmora::checks {

FetchSession::FetchSession(web::MarketplaceHosts hosts) : hosts_(std::move(hosts)) {
    SetPause({});
}

std::shared_ptr<web::HttpClient> FetchSession::Http() const {
    std::lock_guard lock(fetchersMutex_);
    return http_;
}

void FetchSession::SetHttpClient(std::shared_ptr<web::HttpClient> http) {
    std::shared_ptr<web::HttpClient> previous;
    {
        std::lock_guard lock(fetchersMutex_);
        previous = std::exchange(http_, std::move(http));
    }
    // A client nobody else holds goes here, outside the lock.
}

std::shared_ptr<web::PageFetcher> FetchSession::Fetcher() const {
    std::lock_guard lock(fetchersMutex_);
    if (browser_) {
        return browser_;
    }
    return http_;
}

void FetchSession::SetBrowserFetcher(std::shared_ptr<web::PageFetcher> browser) {
    std::shared_ptr<web::PageFetcher> previous;
    {
        std::lock_guard lock(fetchersMutex_);
        previous = std::exchange(browser_, std::move(browser));
    }
    // The last hold on the old fetcher may go here: its deleter (which may
    // close a browser, or post the engine's end to the window thread) runs
    // outside the lock, so checks starting meanwhile never wait for it.
}

bool FetchSession::FetchesThroughBrowser() const {
    std::lock_guard lock(fetchersMutex_);
    return browser_ != nullptr;
}

void FetchSession::SetPause(PauseFunction pause) {
    realPause_ = !pause;
    if (pause) {
        pause_ = std::move(pause);
        return;
    }
    pause_ = [this](int64_t milliseconds) { return web::Pause(milliseconds, &closing_); };
}

bool FetchSession::Pause(int64_t milliseconds, const web::CancelSource* stop) const {
    if (stop == nullptr) {
        return Pause(milliseconds);
    }
    if (!realPause_) {
        return Pause(milliseconds) && !stop->IsCancelled();
    }
    // One signal that either source fires; the wakeups go before it does.
    web::CancelSource either;
    const web::CancelWakeup onClose(&closing_, [&either] { either.Cancel(); });
    const web::CancelWakeup onStop(stop, [&either] { either.Cancel(); });
    return web::Pause(milliseconds, &either);
}

SessionCheck FetchSession::StartCheck(std::function<ranking::StopLevel()> stop,
                                      const web::CancelSource* pageCut) const {
    SessionCheck check;
    check.fetcher_ = Fetcher();
    check.context_.fetcher = check.fetcher_.get();
    check.context_.hosts = hosts_;
    check.context_.pause = [this, pageCut](int64_t milliseconds) {
        return Pause(milliseconds, pageCut);
    };
    check.context_.stop = [this, stop = std::move(stop)] {
        if (IsClosing()) {
            return ranking::StopLevel::Now;
        }
        return stop ? stop() : ranking::StopLevel::None;
    };
    check.context_.pageCut = pageCut;
    return check;
}

}  // namespace velmora::checks
