// What the engine needs from the outside world, passed in: where pages come
// from, the marketplace's hosts, the pause between requests and the signal
// that the program is closing.
#pragma once

#include <cstdint>
#include <functional>

#include "web/hosts.h"
#include "web/page_fetcher.h"

namespace velmora::ranking {

struct EngineContext {
    web::PageFetcher* fetcher = nullptr;  // none: every fetch fails
    web::MarketplaceHosts hosts;
    // Waits; false when the wait ended because the program is closing.
    std::function<bool(int64_t milliseconds)> pause;
    // True once the program is closing: no further page is started.
    std::function<bool()> closing;

    bool Pause(int64_t milliseconds) const { return pause ? pause(milliseconds) : true; }
    bool Closing() const { return closing && closing(); }
};

}  // namespace velmora::ranking
