// The demo marketplace on 127.0.0.1: the sample catalogue served to a client that
// uses it as its HTTP proxy for the marketplace's host names.
#pragma once

#include <cstdint>

#include "demo/catalogue.h"
#include "demo/market_router.h"
#include "marketplace_double/fake_marketplace.h"

namespace velmora::demo {

class DemoMarket {
  public:
    // Listens on `port`, or on one the OS picks when it is 0; throws std::system_error
    // when it cannot. The clock is the today mode's.
    // `slip` moves the first product to look for (手机壳's SKU 100012043978)
    // that many places later, as Catalogue::Slip does.
    explicit DemoMarket(std::uint16_t port = 0, MarketMode mode = MarketMode::Classic,
                        TodayClock clock = {}, int slip = 0);

    std::uint16_t Port() const { return server_.Port(); }
    const Catalogue& Products() const { return catalogue_; }

  private:
    Catalogue catalogue_;
    MarketRouter router_;
    testing::FakeMarketplace server_;  // last: it takes requests as soon as it exists
};

}  // namespace velmora::demo
