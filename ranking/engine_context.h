// What the engine needs from the outside world, passed in: where pages come
// from, the marketplace's hosts, the pause between requests and the one
// question a running check asks to learn whether it should end.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "web/cancel.h"
#include "web/hosts.h"
#include "web/page_fetcher.h"

namespace velmora::ranking {

// How far a running check has been asked to stop. A seller's stop lets the
// page being read finish and be shown; closing the program (or Ctrl-C) ends
// the check before another page, while the fetcher's own cancel cuts off the
// page in flight.
enum class StopLevel {
    None,
    AfterThisPage,
    Now,
};

struct EngineContext {
    web::PageFetcher* fetcher = nullptr;  // none: every fetch fails
    web::MarketplaceHosts hosts;
    // Waits; false when the wait ended because the program is closing.
    std::function<bool(int64_t milliseconds)> pause;
    // Asked before each page and after it; none: the check runs to its end.
    std::function<StopLevel()> stop;
    // Fires when the seller's stop has given the page under way long enough:
    // its fetch is cut off and the check ends as stopped. `pause` should end
    // early at it too. None: a stop always lets the page finish.
    const web::CancelSource* pageCut = nullptr;
    // The delivery area every fetch asks for; empty: the marketplace's own.
    std::string area = {};

    bool Pause(int64_t milliseconds) const { return pause ? pause(milliseconds) : true; }
    StopLevel Stop() const { return stop ? stop() : StopLevel::None; }
};

}  // namespace velmora::ranking
