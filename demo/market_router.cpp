#include "demo/market_router.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "marketplace_double/fake_pages.h"
#include "marketplace_double/gbk.h"
#include "marketplace_double/header_lookup.h"
#include "marketplace_double/replies.h"

namespace velmora::demo {
namespace {

using testing::HttpReply;
using testing::ReceivedRequest;
using Parameters = std::vector<std::pair<std::string, std::string>>;

constexpr std::string_view kUtf8Html = "text/html;charset=utf-8";

std::string Lower(std::string_view text) {
    std::string lower(text);
    std::ranges::transform(lower, lower.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return lower;
}

std::string_view Trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// "host" of "host:port", "user@host" or "[::1]:port"; lower case, since host names are.
std::string HostName(std::string_view authority) {
    authority = Trimmed(authority);
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
    }
    const auto colon = authority.rfind(':');
    if (colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos) {
        authority = authority.substr(0, colon);
    }
    return Lower(authority);
}

// The authority of an absolute address, or nothing for any other form.
std::optional<std::string_view> Authority(std::string_view address) {
    const auto scheme = address.find("://");
    if (scheme == std::string_view::npos || address.find_first_of("/?") < scheme) {
        return std::nullopt;
    }
    const std::string_view rest = address.substr(scheme + 3);
    return rest.substr(0, rest.find_first_of("/?#"));
}

// A proxy is asked in absolute form, and the target's host then decides, whatever the
// Host field says; a client that talks to us as the server itself names the host there.
std::string RequestHost(const ReceivedRequest& request) {
    if (const auto authority = Authority(request.target)) {
        return HostName(*authority);
    }
    return HostName(testing::HeaderValue(request, "Host").value_or(""));
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Form decoding: "%XX" becomes the byte, "+" a blank (browsers send either for a blank);
// a "%" without two hex digits stays as it is.
std::string Decoded(std::string_view text) {
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            decoded += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
                   HexValue(text[i + 2]) >= 0) {
            decoded += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

Parameters ParseQuery(std::string_view query) {
    Parameters parameters;
    while (!query.empty()) {
        const auto end = query.find('&');
        const std::string_view pair = query.substr(0, end);
        query = end == std::string_view::npos ? std::string_view{} : query.substr(end + 1);
        if (pair.empty()) {
            continue;
        }
        const auto equals = pair.find('=');
        parameters.emplace_back(
            Decoded(pair.substr(0, equals)),
            equals == std::string_view::npos ? std::string() : Decoded(pair.substr(equals + 1)));
    }
    return parameters;
}

// The last value given for `key`: the program appends its page number to whatever
// address the user pasted, which may already carry one, and the appended one must win.
std::optional<std::string> LastValue(const Parameters& parameters, std::string_view key) {
    const auto found = std::ranges::find_if(parameters.rbegin(), parameters.rend(),
                                            [&](const auto& p) { return p.first == key; });
    return found != parameters.rend() ? std::optional(found->second) : std::nullopt;
}

// The page asked for: 1 when none is given, 0 (a page that holds nothing) when it is
// not a number.
int PageNumber(const Parameters& parameters) {
    const std::string text(Trimmed(LastValue(parameters, "page").value_or("")));
    if (text.empty()) {
        return 1;
    }
    int page = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), page);
    return error == std::errc{} && end == text.data() + text.size() ? page : 0;
}

bool SamePath(std::string_view path, std::string_view wanted) {
    return Lower(path) == Lower(wanted);
}

std::string Replaced(std::string text, std::string_view from, std::string_view to) {
    if (const auto at = text.find(from); at != std::string::npos) {
        text.replace(at, from.size(), to);
    }
    return text;
}

std::string HtmlEscaped(std::string_view text) {
    std::string escaped;
    for (const char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

HttpReply NotFoundPage(std::string_view what) {
    HttpReply reply = testing::HtmlReply(
        "<html><head><title>404 Not Found</title></head><body><h1>Not Found</h1><p>" +
            HtmlEscaped(what) + "</p></body></html>",
        std::string(kUtf8Html));
    reply.status = 404;
    return reply;
}

// Which compression the client offers, gzip first, as the marketplace prefers it.
std::optional<testing::Coding> OfferedCoding(const ReceivedRequest& request) {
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
        gzip = gzip || (!refused && name == "gzip");
        deflate = deflate || (!refused && name == "deflate");
    }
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

MarketRouter::MarketRouter(const Catalogue& catalogue, const web::MarketplaceHosts& hosts)
    : catalogue_(catalogue),
      searchHost_(HostName(Authority(hosts.search).value_or(hosts.search))),
      listHost_(HostName(Authority(hosts.list).value_or(hosts.list))),
      suggestHost_(HostName(Authority(hosts.suggest).value_or(hosts.suggest))),
      relationalHost_(HostName(Authority(hosts.relational).value_or(hosts.relational))) {}

HttpReply MarketRouter::Route(const ReceivedRequest& request) const {
    if (request.method != "GET" && request.method != "HEAD") {
        // Tunnels (CONNECT) included: the marketplace's pages are read over plain HTTP.
        HttpReply reply = NotFoundPage("the demo marketplace answers GET requests only");
        reply.status = 405;
        reply.headers.emplace_back("Allow", "GET, HEAD");
        reply.closeAfter = true;
        return reply;
    }
    const std::string host = RequestHost(request);
    HttpReply reply;
    if (host == searchHost_ && SamePath(request.path, "/Search")) {
        reply = SearchReply(request);
    } else if (host == kPassportHost && SamePath(request.path, "/new/login.aspx")) {
        reply = testing::HtmlReply(testing::SignInPage(), std::string(kUtf8Html));
    } else if (host == listHost_ && SamePath(request.path, "/list.html")) {
        reply = ListReply(request);
    } else if (host == suggestHost_ && request.path == "/") {
        reply = SuggestionReply(request);
    } else if (host == relationalHost_ && SamePath(request.path, "/relationalSearch")) {
        reply = RelationalReply(request);
    } else if (host != searchHost_ && host != listHost_ && host != suggestHost_ &&
               host != relationalHost_ && host != kPassportHost && request.path == "/") {
        reply = IndexReply();
    } else {
        reply = NotFoundPage("nothing at " + request.target);
    }
    if (const auto coding = OfferedCoding(request); coding && !reply.body.empty()) {
        reply = testing::Encoded(std::move(reply), *coding);
    }
    reply.headers.emplace_back("Vary", "Accept-Encoding");
    return reply;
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
    const auto products = catalogue_.SearchPage(keyword, order, PageNumber(parameters));
    // The marketplace writes its pages with CR LF line ends.
    return testing::HtmlReply(testing::SearchResultPage(products, {.crlf = true}),
                              std::string(kUtf8Html));
}

HttpReply MarketRouter::ListReply(const ReceivedRequest& request) const {
    const Parameters parameters = ParseQuery(request.query);
    const std::string ids = LastValue(parameters, "cat").value_or("");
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
    const std::string body =
        words != nullptr ? testing::RelationalReply(words->related, words->relatedTrailingStar)
                         : std::string();
    return testing::HtmlReply(body, "text/plain;charset=utf-8");
}

HttpReply MarketRouter::IndexReply() const {
    std::string page =
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Velmora demo "
        "marketplace</title></head><body>\n<h1>Velmora demo marketplace</h1>\n"
        "<p>Use this address as the HTTP proxy (http_proxy) of Velmora.</p>\n<h2>Keywords</h2>"
        "<ul>\n";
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
