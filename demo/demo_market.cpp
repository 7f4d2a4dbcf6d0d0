#include "demo/demo_market.h"

#include <utility>

namespace velmora::demo {

namespace {

Catalogue Slipped(int places) {
    Catalogue catalogue;
    catalogue.Slip(catalogue.KnownProducts().front().condition, places);
    return catalogue;
}

}  // namespace

DemoMarket::DemoMarket(std::uint16_t port, MarketMode mode, TodayClock clock, int slip)
    : catalogue_(Slipped(slip)), router_(catalogue_, mode, std::move(clock)), server_(port) {
    // Every request goes to the router, which routes by host before path; the fake
    // server's own routes match the path alone.
    server_.SetFallback(
        [this](const testing::ReceivedRequest& request) { return router_.Route(request); });
}

}  // namespace velmora::demo
