// The demo marketplace's today mode: the search host and the passport host as
// they answer since 2024. Result pages are for signed-in shoppers only, are
// built by script from JSON halves, and a client that opens them faster than a
// person is asked to verify itself. Category lists and the word services stay
// as they were, so the router answers those.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "demo/catalogue.h"
#include "demo/passport.h"
#include "demo/today_rules.h"
#include "marketplace_double/http_exchange.h"

namespace velmora::demo {

// The search host's JSON halves of a result page.
inline constexpr std::string_view kHalfPath = "/s_new.php";
// The marketplace's best sellers, shown in the hot-sales box beside the first half.
inline constexpr std::size_t kHotProducts = 4;

class TodayMarket {
  public:
    // The catalogue must outlive the market; `searchHost` is the search host's name.
    TodayMarket(const Catalogue& catalogue, std::string searchHost, TodayClock clock);

    // The answer to a request for `host` that the today mode gives its own way: the
    // search host's result pages and their halves, the passport host's sign-in,
    // sign-in service and sign-out. Nothing for every other request. Safe to call
    // from several threads.
    std::optional<testing::HttpReply> Answer(const testing::ReceivedRequest& request,
                                             std::string_view host);

  private:
    testing::HttpReply ResultPage(const testing::ReceivedRequest& request);
    testing::HttpReply Half(const testing::ReceivedRequest& request);
    std::string SearchAddress(std::string_view keyword, SearchOrder order, int page) const;

    const Catalogue& catalogue_;
    std::string searchHost_;
    TodayClock clock_;
    LoadWatch loads_;
    Passport passport_;  // after loads_, which it tells of every signing out
};

}  // namespace velmora::demo
