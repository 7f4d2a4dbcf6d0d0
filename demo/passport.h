// The passport host of the marketplace as it answers since 2024: its sign-in
// page and form, signing out, and the sessions it starts. Both of the demo's
// later modes sign shoppers in here.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "demo/today_rules.h"
#include "marketplace_double/http_exchange.h"

namespace velmora::demo {

// Where a logged-out search is sent to sign in.
inline constexpr std::string_view kPassportHost = "passport.jd.com";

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

// The sign-in page's address that leads back to `returnAddress`.
std::string SignInAddressFor(std::string_view returnAddress);

// The address a request was made for: a proxy sees it whole; a server puts it
// together from the Host field (`host` when there is none).
std::string RequestAddress(const testing::ReceivedRequest& request, std::string_view host);

class Passport {
  public:
    // `searchHost` is the search host's name, a return address like the marketplace's
    // own; `signedOut` hears the token of every session that ends by signing out.
    Passport(std::string searchHost, TodayClock clock,
             std::function<void(const std::string&)> signedOut = {});

    // The answer to a request for the passport host's sign-in page, sign-in service
    // or sign-out; nothing for every other request. Safe to call from several threads.
    std::optional<testing::HttpReply> Answer(const testing::ReceivedRequest& request,
                                             std::string_view host);

    // The token of the request's session while it lasts; nothing when signed out.
    std::optional<std::string> Session(const testing::ReceivedRequest& request) const;
    // Who a live session belongs to.
    std::optional<std::string> UserOf(std::string_view token) const;

    // Whether a return address leads back to the marketplace (and is safe to send
    // in a Location field).
    bool IsMarketplaceAddress(std::string_view address) const;

  private:
    testing::HttpReply SignInPage(const testing::ReceivedRequest& request) const;
    testing::HttpReply SignIn(const testing::ReceivedRequest& request);
    testing::HttpReply SignOut(const testing::ReceivedRequest& request);

    std::string searchHost_;
    TodayClock clock_;
    std::function<void(const std::string&)> signedOut_;
    SignInSessions sessions_;
};

}  // namespace velmora::demo
