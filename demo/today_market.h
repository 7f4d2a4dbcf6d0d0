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
#include "demo/today_rules.h"
#include "marketplace_double/http_exchange.h"

namespace velmora::demo {

// The passport host's pages. The sign-in page is where a signed-out search is sent,
// and a sign-in window can open it as its start page.
inline constexpr std::string_view kSignInAddress = "http://passport.jd.com/new/login.aspx";
inline constexpr std::string_view kSignInPath = "/new/login.aspx";
inline constexpr std::string_view kSignInServicePath = "/uc/loginService";  // the form posts here
inline constexpr std::string_view kSignOutPath = "/uc/login";               // with ltype=logout
// The session cookie, set for every host of the marketplace.
inline constexpr std::string_view kSessionCookie = "thor";
inline constexpr std::string_view kCookieDomain = ".jd.com";
// Where a signed-in shopper lands when the sign-in page was opened without a return address.
inline constexpr std::string_view kHomeAddress = "http://www.jd.com/";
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
    testing::HttpReply SignInPage(const testing::ReceivedRequest& request) const;
    testing::HttpReply SignIn(const testing::ReceivedRequest& request);
    testing::HttpReply SignOut(const testing::ReceivedRequest& request);

    // The token of the request's session while it lasts; nothing when signed out.
    std::optional<std::string> Session(const testing::ReceivedRequest& request) const;
    // Whether a return address leads back to the marketplace (and is safe to send
    // in a Location field).
    bool IsMarketplaceAddress(std::string_view address) const;
    std::string SearchAddress(std::string_view keyword, SearchOrder order, int page) const;

    const Catalogue& catalogue_;
    std::string searchHost_;
    TodayClock clock_;
    SignInSessions sessions_;
    LoadWatch loads_;
};

}  // namespace velmora::demo
