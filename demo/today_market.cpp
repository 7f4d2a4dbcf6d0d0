#include "demo/today_market.h"

#include <algorithm>
#include <chrono>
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
    : catalogue_(catalogue),
      searchHost_(std::move(searchHost)),
      clock_(clock),
      passport_(searchHost_, std::move(clock),
                [this](const std::string& token) { loads_.Forget(token); }) {}

std::optional<HttpReply> TodayMarket::Answer(const ReceivedRequest& request,
                                             std::string_view host) {
    const std::string path = Lower(request.path);
    if (host == searchHost_ && (path == "/search" || path == kHalfPath)) {
        if (!IsRead(request)) {
            return MethodNotAllowed("GET, HEAD");
        }
        return path == kHalfPath ? Half(request) : ResultPage(request);
    }
    return passport_.Answer(request, host);
}

HttpReply TodayMarket::ResultPage(const ReceivedRequest& request) {
    const std::string address = RequestAddress(request, searchHost_);
    const std::optional<std::string> session = passport_.Session(request);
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
    setup.user = passport_.UserOf(*session).value_or("");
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
    if (!passport_.Session(request)) {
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

std::string TodayMarket::SearchAddress(std::string_view keyword, SearchOrder order,
                                       int page) const {
    return "http://" + searchHost_ + "/Search?keyword=" + PercentEncoded(keyword) + "&enc=utf-8" +
           (order == SearchOrder::Sales ? "&psort=3" : "") + "&page=" + std::to_string(page);
}

}  // namespace velmora::demo
