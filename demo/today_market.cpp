#include "demo/today_market.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <utility>
#include <vector>

#include "demo/market_router.h"
#include "demo/request_parts.h"
#include "demo/today_pages.h"
#include "marketplace_double/fake_pages.h"
#include "marketplace_double/header_lookup.h"
#include "marketplace_double/replies.h"

namespace velmora::demo {
namespace {

using testing::HttpReply;
using testing::ReceivedRequest;

constexpr std::string_view kUtf8Html = "text/html;charset=utf-8";
constexpr std::string_view kUtf8Json = "application/json;charset=utf-8";

bool IsRead(const ReceivedRequest& request) {
    return request.method == "GET" || request.method == "HEAD";
}

HttpReply MethodNotAllowed(std::string_view allowed) {
    HttpReply reply = testing::HtmlReply(
        "<html><head><title>405 Method Not Allowed</title></head><body><h1>Method Not "
        "Allowed</h1></body></html>",
        std::string(kUtf8Html));
    reply.status = 405;
    reply.headers.emplace_back("Allow", std::string(allowed));
    return reply;
}

// An HTTP date (IMF-fixdate), as cookies' Expires attribute wants it; written by
// hand, since strftime would follow the locale.
std::string HttpDate(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    static constexpr std::array<const char*, 7> kDays = {"Sun", "Mon", "Tue", "Wed",
                                                         "Thu", "Fri", "Sat"};
    static constexpr std::array<const char*, 12> kMonths = {
        "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const auto day = floor<days>(time);
    const year_month_day date(day);
    const hh_mm_ss clock(floor<seconds>(time - day));
    char text[40];
    std::snprintf(
        text, sizeof text, "%s, %02u %s %04d %02d:%02d:%02d GMT", kDays[weekday(day).c_encoding()],
        static_cast<unsigned>(date.day()), kMonths[static_cast<unsigned>(date.month()) - 1],
        static_cast<int>(date.year()), static_cast<int>(clock.hours().count()),
        static_cast<int>(clock.minutes().count()), static_cast<int>(clock.seconds().count()));
    return text;
}

// The address the request was made for: a proxy sees it whole; a server puts it
// together from the Host field.
std::string RequestAddress(const ReceivedRequest& request, std::string_view host) {
    if (Authority(request.target)) {
        return request.target;
    }
    return "http://" + testing::HeaderValue(request, "Host").value_or(std::string(host)) +
           request.target;
}

std::string SignInAddressFor(std::string_view returnAddress) {
    return std::string(kSignInAddress) + "?ReturnUrl=" + PercentEncoded(returnAddress);
}

SearchOrder OrderOf(const Parameters& parameters) {
    return LastValue(parameters, "psort") == "3" ? SearchOrder::Sales : SearchOrder::Relevance;
}

// The page an address asks for. Pages far past the end of every list are all empty
// alike; bounding them keeps the arithmetic on page numbers in range.
int RequestedPage(const Parameters& parameters) {
    constexpr int kFarPage = 1'000'000;
    return std::clamp(PageNumber(parameters), -kFarPage, kFarPage);
}

// A result page's address names a marketplace page; it shows the user page that
// holds it, whose halves are the odd page and the even one after it.
int FirstHalfOf(int page) {
    return page >= 1 && page % 2 == 0 ? page - 1 : page;
}

std::string HalfAddress(std::string_view keyword, SearchOrder order, int page, bool scrolling) {
    return std::string(kHalfPath) + "?keyword=" + PercentEncoded(keyword) + "&enc=utf-8" +
           (order == SearchOrder::Sales ? "&psort=3" : "") + "&page=" + std::to_string(page) +
           "&s=" + std::to_string((page - 1) * Catalogue::kProductsPerSearchPage + 1) +
           (scrolling ? "&scrolling=y" : "");
}

}  // namespace

TodayMarket::TodayMarket(const Catalogue& catalogue, std::string searchHost, TodayClock clock)
    : catalogue_(catalogue), searchHost_(std::move(searchHost)), clock_(std::move(clock)) {}

std::optional<HttpReply> TodayMarket::Answer(const ReceivedRequest& request,
                                             std::string_view host) {
    const std::string path = Lower(request.path);
    if (host == searchHost_ && (path == "/search" || path == kHalfPath)) {
        if (!IsRead(request)) {
            return MethodNotAllowed("GET, HEAD");
        }
        return path == kHalfPath ? Half(request) : ResultPage(request);
    }
    if (host != kPassportHost) {
        return std::nullopt;
    }
    if (path == Lower(kSignInPath) || path == Lower(kSignOutPath)) {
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

HttpReply TodayMarket::ResultPage(const ReceivedRequest& request) {
    const std::string address = RequestAddress(request, searchHost_);
    const std::optional<std::string> session = Session(request);
    if (!session) {
        return testing::Redirect(302, SignInAddressFor(address));
    }
    // Every load counts, also one answered with the verification page, so a client
    // that keeps loading fast keeps being asked.
    if (loads_.TooSoon(*session, clock_.now())) {
        return testing::HtmlReply(TodayVerificationPage(address), std::string(kUtf8Html));
    }
    const Parameters parameters = ParseQuery(request.query);
    const std::string keyword = LastValue(parameters, "keyword").value_or("");
    switch (PageKindForWord(keyword)) {
        case ServedKind::Verification:
            return testing::HtmlReply(TodayVerificationPage(address), std::string(kUtf8Html));
        case ServedKind::RateLimit:
            return testing::HtmlReply(testing::RateLimitPage(), std::string(kUtf8Html));
        default:
            // Signing in, script-built pages and ads are what every search shows today.
            break;
    }
    const SearchOrder order = OrderOf(parameters);
    const int first = FirstHalfOf(RequestedPage(parameters));
    ShellSetup setup;
    setup.keyword = keyword;
    setup.user = sessions_.UserOf(*session, clock_.date()).value_or("");
    setup.userPage = first >= 1 ? (first + 1) / 2 : first;
    setup.halves = {HalfAddress(keyword, order, first, false)};
    if (first >= 1) {
        setup.halves.push_back(HalfAddress(keyword, order, first + 1, true));
    }
    if (first > 1) {
        setup.previous = SearchAddress(keyword, order, first - 2);
    }
    if (first >= 1 && !catalogue_.SearchPage(keyword, order, first + 2).empty()) {
        setup.next = SearchAddress(keyword, order, first + 2);
    }
    setup.signOut = "http://" + std::string(kPassportHost) + std::string(kSignOutPath) +
                    "?ltype=logout&ReturnUrl=" + PercentEncoded(address);
    return testing::HtmlReply(SearchShellPage(setup), std::string(kUtf8Html));
}

HttpReply TodayMarket::Half(const ReceivedRequest& request) {
    const Parameters parameters = ParseQuery(request.query);
    const std::string keyword = LastValue(parameters, "keyword").value_or("");
    const SearchOrder order = OrderOf(parameters);
    const int page = RequestedPage(parameters);
    if (!Session(request)) {
        // The shopper signed out in another window meanwhile: back to the result
        // page after signing in.
        HttpReply reply = testing::HtmlReply(
            SignInNeededJson(SignInAddressFor(SearchAddress(keyword, order, FirstHalfOf(page)))),
            std::string(kUtf8Json));
        reply.status = 403;
        return reply;
    }
    HalfContent half;
    half.keyword = keyword;
    half.page = page;
    half.items = catalogue_.SearchPage(keyword, order, page);
    for (std::size_t i = 0; i < half.items.size(); i += kAdEvery) {
        half.items[i].ad = true;
    }
    if (page >= 1 && page % 2 == 1 && !half.items.empty()) {
        half.hot = catalogue_.SearchPage(keyword, SearchOrder::Sales, 1);
        half.hot.resize(std::min(half.hot.size(), kHotProducts));
    }
    return testing::HtmlReply(HalfJson(half), std::string(kUtf8Json));
}

HttpReply TodayMarket::SignInPage(const ReceivedRequest& request) const {
    const Parameters parameters = ParseQuery(request.query);
    std::string returnAddress = LastValue(parameters, "ReturnUrl").value_or("");
    if (!IsMarketplaceAddress(returnAddress)) {
        returnAddress = kHomeAddress;
    }
    return testing::HtmlReply(TodaySignInPage(kSignInServicePath, returnAddress, "", false),
                              std::string(kUtf8Html));
}

HttpReply TodayMarket::SignIn(const ReceivedRequest& request) {
    const Parameters form = ParseQuery(request.body);
    const std::string user(Trimmed(LastValue(form, "loginname").value_or("")));
    const std::string password = LastValue(form, "nloginpwd").value_or("");
    std::string returnAddress = LastValue(form, "ReturnUrl").value_or("");
    if (!IsMarketplaceAddress(returnAddress)) {
        returnAddress = kHomeAddress;
    }
    if (user.empty() || password.empty()) {
        return testing::HtmlReply(TodaySignInPage(kSignInServicePath, returnAddress, user, true),
                                  std::string(kUtf8Html));
    }
    const auto date = clock_.date();
    const std::string token = sessions_.Start(user, date);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(kSessionLength);
    return testing::WithCookies(
        testing::Redirect(303, returnAddress),
        {std::string(kSessionCookie) + "=" + token + "; Domain=" + std::string(kCookieDomain) +
         "; Path=/; Expires=" + HttpDate(date + kSessionLength) +
         "; Max-Age=" + std::to_string(seconds.count()) + "; HttpOnly"});
}

HttpReply TodayMarket::SignOut(const ReceivedRequest& request) {
    const Parameters parameters = ParseQuery(request.query);
    if (LastValue(parameters, "ltype") != "logout") {
        return testing::Redirect(302, std::string(kSignInAddress));
    }
    if (const auto token = CookieValue(request, kSessionCookie)) {
        sessions_.End(*token);
        loads_.Forget(*token);
    }
    std::string returnAddress = LastValue(parameters, "ReturnUrl").value_or("");
    if (!IsMarketplaceAddress(returnAddress)) {
        returnAddress = kHomeAddress;
    }
    return testing::WithCookies(
        testing::Redirect(302, returnAddress),
        {std::string(kSessionCookie) + "=; Domain=" + std::string(kCookieDomain) +
         "; Path=/; Expires=Thu, 01 Jan 1970 00:00:00 GMT; Max-Age=0; HttpOnly"});
}

std::optional<std::string> TodayMarket::Session(const ReceivedRequest& request) const {
    const std::optional<std::string> token = CookieValue(request, kSessionCookie);
    if (!token || !sessions_.UserOf(*token, clock_.date())) {
        return std::nullopt;
    }
    return token;
}

bool TodayMarket::IsMarketplaceAddress(std::string_view address) const {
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
    return host == "jd.com" || host.ends_with(".jd.com") || host == searchHost_;
}

std::string TodayMarket::SearchAddress(std::string_view keyword, SearchOrder order,
                                       int page) const {
    return "http://" + searchHost_ + "/Search?keyword=" + PercentEncoded(keyword) + "&enc=utf-8" +
           (order == SearchOrder::Sales ? "&psort=3" : "") + "&page=" + std::to_string(page);
}

}  // namespace velmora::demo
