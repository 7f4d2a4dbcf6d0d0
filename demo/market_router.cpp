/*
 * Routes each request by host and path. The active later-mode market (TodayMarket or Market2026)
 * answers first, and whatever it leaves goes to the classic services here: search results, the
 * sign-in page, category lists, suggestions, related words and an index page. A non-read request
 * that no market took gets a 405 that closes the connection. Every other reply with a body is
 * compressed when the client offers gzip or deflate, and every other reply varies on
 * Accept-Encoding.
 */
#include "demo/market_router.h"

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "demo/request_parts.h"
#include "marketplace_double/fake_pages.h"
#include "marketplace_double/gbk.h"
#include "marketplace_double/header_lookup.h"
#include "marketplace_double/replies.h"

namespace velmora::demo {
namespace {

using testing::HttpReply;
using testing::ReceivedRequest;

bool SamePath(std::string_view path, std::string_view wanted) {
    // Paths compare case-insensitively, so /search and /Search both match.
    return Lower(path) == Lower(wanted);
}

std::string Replaced(std::string text, std::string_view from, std::string_view to) {
    // Replaces only the first occurrence; text without from comes back unchanged.
    if (const auto at = text.find(from); at != std::string::npos) {
        text.replace(at, from.size(), to);
    }
    return text;
}

HttpReply NotFoundPage(std::string_view what) {
    // what is escaped because it can hold the request target.
    HttpReply reply = testing::HtmlReply(
        "<html><head><title>404 Not Found</title></head><body><h1>Not Found</h1><p>" +
            HtmlEscaped(what) + "</p></body></html>",
        std::string(kUtf8Html));
    reply.status = 404;
    return reply;
}

// Which compression the client offers, gzip first, as the marketplace prefers it.
std::optional<testing::Coding> OfferedCoding(const ReceivedRequest& request) {
    // Each comma-separated item is split at ';' into a name and a weight with blanks removed, e.g.
    // " gzip; q=0.5" gives gzip and "q=0.5".
    const std::string offered =
        Lower(testing::HeaderValue(request, "Accept-Encoding").value_or(""));
    bool gzip = false;
    bool deflate = false;
    std::string_view rest = offered;
    while (!rest.empty()) {
        const auto comma = rest.find(',');
        std::string_view item = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
        const auto semicolon = item.find(';');
        const std::string_view name = Trimmed(item.substr(0, semicolon));
        std::string weight;
        if (semicolon != std::string_view::npos) {
            for (const char c : item.substr(semicolon + 1)) {
                if (c != ' ' && c != '\t') {
                    weight += c;
                }
            }
        }
        // "q=0" refuses a coding; any other weight accepts it.
        const bool refused =
            weight.starts_with("q=0") && weight.find_first_not_of("0.", 2) == std::string::npos;
        // The refusal test matches q=0, q=0. and q=0.000 but not q=0.5 or q=1; a later refused
        // item does not undo an earlier acceptance of the same coding.
        gzip = gzip || (!refused && name == "gzip");
        deflate = deflate || (!refused && name == "deflate");
    }
    // gzip wins whenever both are accepted, whatever their weights.
    if (gzip) {
        return testing::Coding::Gzip;
    }
    if (deflate) {
        return testing::Coding::ZlibDeflate;
    }
    return std::nullopt;
}

}  // namespace

ServedKind PageKindForWord(std::string_view keyword) {
    // Trimmed before matching, so surrounding spaces still select the special page; any other word
    // gives ordinary results.
    keyword = Trimmed(keyword);
    if (keyword == "登录") {
        return ServedKind::SignIn;
    }
    if (keyword == "验证") {
        return ServedKind::Verification;
    }
    if (keyword == "频繁") {
        return ServedKind::RateLimit;
    }
    if (keyword == "脚本") {
        return ServedKind::ScriptShell;
    }
    if (keyword == "广告") {
        return ServedKind::LaterMarkupWithAds;
    }
    return ServedKind::Results;
}

MarketRouter::MarketRouter(const Catalogue& catalogue, MarketMode mode, TodayClock clock,
                           const web::MarketplaceHosts& hosts)
    : catalogue_(catalogue),
      searchHost_(HostName(Authority(hosts.search).value_or(hosts.search))),
      listHost_(HostName(Authority(hosts.list).value_or(hosts.list))),
      suggestHost_(HostName(Authority(hosts.suggest).value_or(hosts.suggest))),
      relationalHost_(HostName(Authority(hosts.relational).value_or(hosts.relational))) {
    if (mode == MarketMode::Today2023) {
        // Only the chosen mode receives the clock, by move.
        today_ = std::make_unique<TodayMarket>(catalogue_, searchHost_, std::move(clock));
    } else if (mode == MarketMode::Today2026) {
        market2026_ = std::make_unique<Market2026>(
            catalogue_,
            Hosts2026{searchHost_, HostName(Authority(hosts.api).value_or(hosts.api)),
                      suggestHost_},
            std::move(clock));
    }
}

HttpReply MarketRouter::Route(const ReceivedRequest& request) const {
    const std::string host = RequestHost(request);
    std::optional<HttpReply> answer;
    if (today_) {
        answer = today_->Answer(request, host);
    } else if (market2026_) {
        answer = market2026_->Answer(request, host);
    }
    // Only requests that no market answered are refused here; Market2026 answers non-read requests
    // on its own paths through MethodNotAllowed.
    if (!answer && request.method != "GET" && request.method != "HEAD") {
        // Tunnels (CONNECT) included: the marketplace's pages are read over plain HTTP.
        HttpReply reply = NotFoundPage("the demo marketplace answers GET requests only");
        // The not-found page body is reused with status 405 and an Allow header.
        reply.status = 405;
        reply.headers.emplace_back("Allow", "GET, HEAD");
        reply.closeAfter = true;
        return reply;
    }
    // The market's reply is moved out; otherwise the classic services answer, which in the later
    // modes still covers category lists, related words and the index.
    HttpReply reply = answer ? std::move(*answer) : ServiceReply(request, host);
    // Empty bodies, such as the search service's bare 403, are left unencoded.
    if (const auto coding = OfferedCoding(request); coding && !reply.body.empty()) {
        reply = testing::Encoded(std::move(reply), *coding);
    }
    reply.headers.emplace_back("Vary", "Accept-Encoding");
    return reply;
}

HttpReply MarketRouter::ServiceReply(const ReceivedRequest& request,
                                     const std::string& host) const {
    // Checks run in order. The index only answers the root of a host that is none of the known
    // ones, so the demo's own address shows it, while the root of a known host other than suggest
    // gets 404.
    if (host == searchHost_ && SamePath(request.path, "/Search")) {
        return SearchReply(request);
    }
    // The passport host is the fixed kPassportHost, not one of the configured hosts.
    if (host == kPassportHost && SamePath(request.path, "/new/login.aspx")) {
        return testing::HtmlReply(testing::SignInPage(), std::string(kUtf8Html));
    }
    if (host == listHost_ && SamePath(request.path, "/list.html")) {
        return ListReply(request);
    }
    if (host == suggestHost_ && request.path == "/") {
        return SuggestionReply(request);
    }
    if (host == relationalHost_ && SamePath(request.path, "/relationalSearch")) {
        return RelationalReply(request);
    }
    if (host != searchHost_ && host != listHost_ && host != suggestHost_ &&
        host != relationalHost_ && host != kPassportHost && request.path == "/") {
        return IndexReply();
    }
    return NotFoundPage("nothing at " + request.target);
}

HttpReply MarketRouter::SearchReply(const ReceivedRequest& request) const {
    const Parameters parameters = ParseQuery(request.query);
    const std::string keyword = LastValue(parameters, "keyword").value_or("");
    const SearchOrder order =
        LastValue(parameters, "psort") == "3" ? SearchOrder::Sales : SearchOrder::Relevance;
    // Words that make the search host answer as the marketplace does today
    // instead of with results, so every kind of page can be seen.
    switch (PageKindForWord(keyword)) {
        case ServedKind::SignIn:
            // The redirect target is fixed, whatever the configured hosts or the keyword.
            return testing::Redirect(
                302,
                "http://passport.jd.com/new/login.aspx?ReturnUrl=http%3A%2F%2Fsearch.jd.com"
                "%2FSearch");
        case ServedKind::Verification:
            return testing::HtmlReply(testing::VerificationPage(), std::string(kUtf8Html));
        case ServedKind::RateLimit:
            return testing::HtmlReply(testing::RateLimitPage(), std::string(kUtf8Html));
        case ServedKind::ScriptShell:
            return testing::HtmlReply(testing::ScriptShellPage(), std::string(kUtf8Html));
        case ServedKind::LaterMarkupWithAds: {
            // The ad page always lists kAdsShownFor's products, whatever keyword came; with
            // kAdEvery 6, products 0, 6, 12 and so on are flagged.
            auto products = catalogue_.SearchPage(kAdsShownFor, order, PageNumber(parameters));
            for (std::size_t i = 0; i < products.size(); i += kAdEvery) {
                products[i].ad = true;
            }
            return testing::HtmlReply(testing::LaterMarkupPage(products, {.crlf = true}),
                                      std::string(kUtf8Html));
        }
        case ServedKind::Results:
            break;
    }
    // Ordinary results use the requested keyword, order and page.
    const auto products = catalogue_.SearchPage(keyword, order, PageNumber(parameters));
    // The marketplace writes its pages with CR LF line ends.
    return testing::HtmlReply(testing::SearchResultPage(products, {.crlf = true}),
                              std::string(kUtf8Html));
}

HttpReply MarketRouter::ListReply(const ReceivedRequest& request) const {
    const Parameters parameters = ParseQuery(request.query);
    const std::string ids = LastValue(parameters, "cat").value_or("");
    // An unknown cat still gets a built page, just without renaming.
    std::string page = testing::CategoryListPage(catalogue_.ListPage(ids, PageNumber(parameters)));
    if (const CategoryNames* names = catalogue_.FindCategory(ids)) {
        // The page builder writes one category's title and breadcrumbs; name ours.
        page = Replaced(std::move(page), "手机壳、保护套 - 京东", names->name + " - 京东");
        page = Replaced(std::move(page), "手机</a> &gt; 手机壳",
                        names->parent + "</a> &gt; " + names->name);
    }
    return testing::HtmlReply(std::move(page), std::string(kUtf8Html));
}

HttpReply MarketRouter::SuggestionReply(const ReceivedRequest& request) const {
    const Parameters parameters = ParseQuery(request.query);
    // Unknown keys give an empty suggestion body; only words flagged suggestionsInGbk are
    // re-encoded.
    const WordServices* words = catalogue_.FindWord(LastValue(parameters, "key").value_or(""));
    const std::string body = testing::SuggestionReply(
        words != nullptr ? words->suggestions : std::vector<testing::Suggestion>{});
    if (words != nullptr && words->suggestionsInGbk) {
        // As the older service does: GBK bytes under a type that names no charset.
        return testing::HtmlReply(testing::Utf8ToGbk(body), "text/javascript");
    }
    return testing::HtmlReply(body, "application/json;charset=utf-8");
}

HttpReply MarketRouter::RelationalReply(const ReceivedRequest& request) const {
    const Parameters parameters = ParseQuery(request.query);
    const WordServices* words = catalogue_.FindWord(LastValue(parameters, "keyword").value_or(""));
    // Unknown keywords give an empty text body with status 200.
    const std::string body =
        words != nullptr ? testing::RelationalReply(words->related, words->relatedTrailingStar)
                         : std::string();
    return testing::HtmlReply(body, "text/plain;charset=utf-8");
}

HttpReply MarketRouter::IndexReply() const {
    // Notes the active mode, then lists the catalogue's keywords, category ids and products to
    // look for, each HTML-escaped.
    std::string page =
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Velmora demo "
        "marketplace</title></head><body>\n<h1>Velmora demo marketplace</h1>\n"
        "<p>Use this address as the HTTP proxy (http_proxy) of Velmora.</p>\n";
    if (today_) {
        page +=
            "<p>Today mode: result pages are for signed-in shoppers and are built by "
            "script. Sign in at <a href=\"" +
            std::string(kSignInAddress) + "\">" + std::string(kSignInAddress) +
            "</a> with any user name and password. Two result pages opened within a "
            "second bring a verification page.</p>\n";
    } else if (market2026_) {
        page +=
            "<p>2026 mode: result pages are for signed-in shoppers; their script asks the "
            "search service for the products. Sign in at <a href=\"" +
            std::string(kSignInAddress) + "\">" + std::string(kSignInAddress) +
            "</a> with any user name and password. Two result pages opened within a "
            "second bring a \"too frequent\" notice; the word 验证 brings a risk page "
            "to pass.</p>\n";
    }
    page += "<h2>Keywords</h2><ul>\n";
    for (const std::string& keyword : catalogue_.Keywords()) {
        page += "<li>" + HtmlEscaped(keyword) + "</li>\n";
    }
    page += "</ul>\n<h2>Categories</h2><ul>\n";
    for (const std::string& ids : catalogue_.CategoryIds()) {
        page += "<li>cat=" + HtmlEscaped(ids) + "</li>\n";
    }
    page += "</ul>\n<h2>Products to look for</h2><ul>\n";
    for (const KnownProduct& known : catalogue_.KnownProducts()) {
        page += "<li>" + HtmlEscaped(Describe(known)) + "</li>\n";
    }
    page += "</ul>\n</body></html>\n";
    return testing::HtmlReply(std::move(page), std::string(kUtf8Html));
}

}  // namespace velmora::demo
