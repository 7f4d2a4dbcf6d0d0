/*
 * Serves the passport host of the marketplace double. Answer routes by lowercased path to the
 * sign-in page, the sign-in form's POST target and sign-out, and returns nothing for any other
 * host or path so another handler can try the request. Signing in starts a session in sessions_,
 * dated by clock_, and sets the session cookie for the whole cookie domain. Signing out ends that
 * cookie's session, hands its token to signedOut_ and expires the cookie. All three send the
 * shopper to ReturnUrl only when IsMarketplaceAddress accepts it, and to the home address
 * otherwise.
 */
#include "demo/passport.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <utility>

#include "demo/request_parts.h"
#include "demo/today_pages.h"
#include "marketplace_double/header_lookup.h"
#include "marketplace_double/replies.h"

namespace velmora::demo {
namespace {

using testing::HttpReply;
using testing::ReceivedRequest;

// An HTTP date (IMF-fixdate), as cookies' Expires attribute wants it; written by
// hand, since strftime would follow the locale.
std::string HttpDate(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    // weekday::c_encoding gives 0 for Sunday, so the table starts at Sun.
    static constexpr std::array<const char*, 7> kDays = {"Sun", "Mon", "Tue", "Wed",
                                                         "Thu", "Fri", "Sat"};
    static constexpr std::array<const char*, 12> kMonths = {
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Flooring to days splits the time into a calendar date and a time of day. For example,
    // 1970-01-02 03:04:05 becomes "Fri, 02 Jan 1970 03:04:05 GMT".
    const auto day = floor<days>(time);
    const year_month_day date(day);
    const hh_mm_ss clock(floor<seconds>(time - day));
    // With a four-digit year the date is 29 characters; snprintf truncates to the buffer rather
    // than writing past it.
    char text[40];
    std::snprintf(
        text, sizeof text, "%s, %02u %s %04d %02d:%02d:%02d GMT", kDays[weekday(day).c_encoding()],
        static_cast<unsigned>(date.day()), kMonths[static_cast<unsigned>(date.month()) - 1],
        static_cast<int>(date.year()), static_cast<int>(clock.hours().count()),
        static_cast<int>(clock.minutes().count()), static_cast<int>(clock.seconds().count()));
    return text;
}

}  // namespace

// The whole return address is percent-encoded, so its own ?, & and # stay inside the one ReturnUrl
// value.
std::string SignInAddressFor(std::string_view returnAddress) {
    return std::string(kSignInAddress) + "?ReturnUrl=" + PercentEncoded(returnAddress);
}

std::string RequestAddress(const ReceivedRequest& request, std::string_view host) {
    if (Authority(request.target)) {
        return request.target;
    }
    return "http://" + testing::HeaderValue(request, "Host").value_or(std::string(host)) +
           request.target;
}

Passport::Passport(std::string searchHost, TodayClock clock,
                   std::function<void(const std::string&)> signedOut)
    : searchHost_(std::move(searchHost)),
      clock_(std::move(clock)),
      signedOut_(std::move(signedOut)) {}

std::optional<HttpReply> Passport::Answer(const ReceivedRequest& request, std::string_view host) {
    // Requests for other hosts get no answer here, so the caller can pass them on.
    if (host != kPassportHost) {
        return std::nullopt;
    }
    // Both sides are lowered, so paths match whatever their letter case.
    const std::string path = Lower(request.path);
    if (path == Lower(kSignInPath) || path == Lower(kSignOutPath)) {
        // The sign-in page and sign-out take only GET and HEAD; any other method gets 405 with an
        // Allow field.
        if (!IsRead(request)) {
            return MethodNotAllowed("GET, HEAD");
        }
        return path == Lower(kSignInPath) ? SignInPage(request) : SignOut(request);
    }
    if (path == Lower(kSignInServicePath)) {
        return request.method == "POST" ? SignIn(request) : MethodNotAllowed("POST");
    }
    return std::nullopt;
}

HttpReply Passport::SignInPage(const ReceivedRequest& request) const {
    const Parameters parameters = ParseQuery(request.query);
    // A repeated ReturnUrl counts by its last value. A missing or foreign one becomes the home
    // address, so the form never carries a redirect elsewhere.
    std::string returnAddress = LastValue(parameters, "ReturnUrl").value_or("");
    if (!IsMarketplaceAddress(returnAddress)) {
        returnAddress = kHomeAddress;
    }
    return testing::HtmlReply(TodaySignInPage(kSignInServicePath, returnAddress, "", false),
                              std::string(kUtf8Html));
}

HttpReply Passport::SignIn(const ReceivedRequest& request) {
    const Parameters form = ParseQuery(request.body);
    const std::string user(Trimmed(LastValue(form, "loginname").value_or("")));
    const std::string password = LastValue(form, "nloginpwd").value_or("");
    std::string returnAddress = LastValue(form, "ReturnUrl").value_or("");
    if (!IsMarketplaceAddress(returnAddress)) {
        returnAddress = kHomeAddress;
    }
    // If the trimmed user name or the password is empty, the form is shown again with the user
    // name kept and its error flag set, and no session starts.
    if (user.empty() || password.empty()) {
        return testing::HtmlReply(TodaySignInPage(kSignInServicePath, returnAddress, user, true),
                                  std::string(kUtf8Html));
    }
    // One clock_ reading both starts the session and sets the cookie's Expires (that date plus
    // kSessionLength), so the two agree.
    const auto date = clock_.date();
    const std::string token = sessions_.Start(user, date);
    // duration_cast truncates, so Max-Age counts whole seconds.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(kSessionLength);
    // 303 makes the browser follow the redirect with GET, not a repeated POST.
    return testing::WithCookies(
        testing::Redirect(303, returnAddress),
        {std::string(kSessionCookie) + "=" + token + "; Domain=" + std::string(kCookieDomain) +
         "; Path=/; Expires=" + HttpDate(date + kSessionLength) +
         "; Max-Age=" + std::to_string(seconds.count()) + "; HttpOnly"});
}

HttpReply Passport::SignOut(const ReceivedRequest& request) {
    const Parameters parameters = ParseQuery(request.query);
    // A missing or different ltype sends the request to the sign-in page, and no session ends.
    if (LastValue(parameters, "ltype") != "logout") {
        return testing::Redirect(302, std::string(kSignInAddress));
    }
    // signedOut_ hears the token only after the session has ended, and only when a callback was
    // given. A request without the cookie is still redirected, and the cookie is cleared.
    if (const auto token = CookieValue(request, kSessionCookie)) {
        sessions_.End(*token);
        if (signedOut_) {
            signedOut_(*token);
        }
    }
    std::string returnAddress = LastValue(parameters, "ReturnUrl").value_or("");
    if (!IsMarketplaceAddress(returnAddress)) {
        returnAddress = kHomeAddress;
    }
    // The clearing cookie repeats the Domain and Path of the one that was set, so it replaces that
    // cookie; both the 1970 Expires and Max-Age=0 expire it.
    return testing::WithCookies(
        testing::Redirect(302, returnAddress),
        {std::string(kSessionCookie) + "=; Domain=" + std::string(kCookieDomain) +
         "; Path=/; Expires=Thu, 01 Jan 1970 00:00:00 GMT; Max-Age=0; HttpOnly"});
}

std::optional<std::string> Passport::Session(const ReceivedRequest& request) const {
    const std::optional<std::string> token = CookieValue(request, kSessionCookie);
    // A token that sessions_ maps to no user on today's date counts as signed out.
    if (!token || !sessions_.UserOf(*token, clock_.date())) {
        return std::nullopt;
    }
    return token;
}

std::optional<std::string> Passport::UserOf(std::string_view token) const {
    return sessions_.UserOf(token, clock_.date());
}

bool Passport::IsMarketplaceAddress(std::string_view address) const {
    // Nothing that could end the Location field, and no backslash, which browsers
    // read as a slash: "http://elsewhere\@www.jd.com" leads elsewhere.
    for (const char c : address) {
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F || c == '\\') {
            return false;
        }
    }
    if (!address.starts_with("http://") && !address.starts_with("https://")) {
        return false;
    }
    const auto authority = Authority(address);
    if (!authority) {
        return false;
    }
    const std::string host = HostName(*authority);
    // The search host counts only as an exact name, not with its subdomains.
    return host == "jd.com" || host.ends_with(".jd.com") || host == searchHost_;
}

}  // namespace velmora::demo
