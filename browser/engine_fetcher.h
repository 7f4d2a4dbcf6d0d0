// The engine behind the fetcher interface: a worker's fetch is handed to the
// page loader on the window thread and waited for, bounded by the request's
// deadline and cut off at once when the program closes. The window thread
// never waits for a worker, so closing can always join them.
#pragma once

#include <QObject>
#include <QPointer>

#include <chrono>
#include <mutex>

#include "browser/browser_engine.h"
#include "browser/engine_environment.h"
#include "browser/page_loader.h"
#include "web/page_fetcher.h"

namespace velmora::browser {

class EngineFetcher final : public web::PageFetcher {
  public:
    // `loader` lives on the window thread and outlives every fetch. On an
    // unusable route every fetch fails at once, with the route's reason.
    EngineFetcher(PageLoader* loader, const EngineSetup& setup, RouteState route);

    web::FetchResult Fetch(const web::FetchRequest& request) override;
    std::chrono::steady_clock::time_point UserPageDeadline() const override;
    bool LoadsSecondHalfItself() const override { return true; }
    std::string EngineName() const override { return "内置浏览器"; }
    std::string EngineId() const override { return "builtin"; }

    FetchTrace LastTrace() const;

  private:
    QPointer<PageLoader> loader_;
    const web::CancelSource* cancel_;
    const RouteState route_;
    std::chrono::milliseconds userPageBudget_;
    // One page at a time: there is one view to load it in.
    std::mutex serial_;
    mutable std::mutex traceMutex_;
    FetchTrace lastTrace_;
};

}  // namespace velmora::browser
