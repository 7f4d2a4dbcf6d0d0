#include "ui/query_context.h"

#include <utility>

#include "web/http_client.h"
#include "web/pause.h"

namespace velmora::ui {

QueryContext::QueryContext(std::shared_ptr<Controls> controls, web::MarketplaceHosts hosts)
    : controls_(std::move(controls)), hosts_(std::move(hosts)) {
    SetPause({});
}

void QueryContext::SetHttpClient(std::shared_ptr<web::HttpClient> http) {
    http_ = std::move(http);
}

std::string QueryContext::BrowserName() const {
    const web::PageFetcher* browser = browser_.load();
    return browser != nullptr ? browser->EngineName() : std::string();
}

web::PageFetcher* QueryContext::Fetcher() const {
    if (web::PageFetcher* browser = browser_.load()) {
        return browser;
    }
    return http_.get();
}

void QueryContext::SetPause(PauseFunction pause) {
    realPause_ = !pause;
    if (pause) {
        pause_ = std::move(pause);
        return;
    }
    pause_ = [this](int64_t milliseconds) { return web::Pause(milliseconds, &cancel_); };
}

bool QueryContext::Pause(int64_t milliseconds, const web::CancelSource* stop) const {
    if (stop == nullptr) {
        return Pause(milliseconds);
    }
    if (!realPause_) {
        return Pause(milliseconds) && !stop->IsCancelled();
    }
    // One signal that either source fires; the wakeups go before it does.
    web::CancelSource either;
    const web::CancelWakeup onClose(&cancel_, [&either] { either.Cancel(); });
    const web::CancelWakeup onStop(stop, [&either] { either.Cancel(); });
    return web::Pause(milliseconds, &either);
}

}  // namespace velmora::ui
