/*
 * Sets up a QueryFixture in which every marketplace host points at the fake marketplace on
 * loopback, the session's HTTP client uses short limits tied to the session's closing signal, and
 * pauses are recorded rather than slept. Tests then register page handlers with ServeSearchPages
 * or ServeCategoryPages. These read the page number from each request's query and answer with the
 * matching fake page.
 */
#include "tests/support/query_fixture.h"

#include <chrono>

#include "marketplace_double/replies.h"
#include "tests/support/short_limits.h"

namespace velmora::testing {

namespace {

// Every host role gets the same base URL, so each request a query makes lands on the fake
// marketplace.
web::MarketplaceHosts LoopbackHosts(const std::string& base) {
    web::MarketplaceHosts hosts;
    hosts.search = base;
    hosts.list = base;
    hosts.suggest = base;
    hosts.relational = base;
    hosts.api = base;
    return hosts;
}

}  // namespace

QueryFixture::QueryFixture() {
    const web::MarketplaceHosts hosts = LoopbackHosts(market.BaseUrl());
    window = std::make_shared<FakeControls>(hosts);
    context = std::make_shared<ui::QueryContext>(window, hosts);
    // The context must exist before the options, since they point at its session's closing signal.
    web::HttpClientOptions options = ShortLimitOptions(&context->Session().Closing());
    options.marketplace = hosts;
    context->Session().SetHttpClient(std::make_shared<web::HttpClient>(options));
    // Each pause is recorded under mutex_, which Pauses also takes, and returns at once, with
    // false once the context is closing.
    context->Session().SetPause([this](int64_t milliseconds) {
        std::lock_guard lock(mutex_);
        pauses_.push_back(milliseconds);
        return !context->IsClosing();
    });
}

std::vector<int64_t> QueryFixture::Pauses() const {
    std::lock_guard lock(mutex_);
    return pauses_;
}

// Splits the query at '&' and returns the raw, undecoded text after the first pair starting with
// key=. For a=1&page=3, key page gives 3, while key pag gives nothing because the '=' must follow
// the key at once.
std::string QueryFixture::QueryValue(const ReceivedRequest& request, const std::string& key) {
    const std::string& query = request.query;
    std::size_t at = 0;
    while (at <= query.size()) {
        const std::size_t end = std::min(query.find('&', at), query.size());
        const std::string pair = query.substr(at, end - at);
        if (pair.rfind(key + "=", 0) == 0) {
            return pair.substr(key.size() + 1);
        }
        at = end + 1;
    }
    return {};
}

void QueryFixture::ServeSearchPages(std::map<int, std::vector<FakeProduct>> pages) {
    market.Handle("/Search", [pages = std::move(pages)](const ReceivedRequest& request) {
        const std::string value = QueryValue(request, "page");
        // A request without a page value is served page 0.
        const auto it = pages.find(value.empty() ? 0 : std::stoi(value));
        // Past the end of the list the marketplace says it found nothing.
        return HtmlReply(
            SearchResultPage(it == pages.end() ? std::vector<FakeProduct>{} : it->second));
    });
}

void QueryFixture::ServeCategoryPages(std::map<int, std::vector<FakeProduct>> pages) {
    market.Handle("/list.html", [pages = std::move(pages)](const ReceivedRequest& request) {
        const std::string value = QueryValue(request, "page");
        const auto it = pages.find(value.empty() ? 0 : std::stoi(value));
        // Past the end of the list the host still sends a page, without products.
        return HtmlReply(
            CategoryListPage(it == pages.end() ? std::vector<FakeProduct>{} : it->second));
    });
}

// SKUs are page * 1000 + place, so page 2, place 3 gets 2003 and a title ending in 2-3; SKUs stay
// distinct across pages while count is below 1000.
std::vector<FakeProduct> QueryFixture::Products(int marketplacePage, int count) {
    std::vector<FakeProduct> products;
    for (int i = 1; i <= count; ++i) {
        const std::string tag = std::to_string(marketplacePage) + "-" + std::to_string(i);
        products.push_back({std::to_string(marketplacePage * 1000 + i), "<em>商品</em> " + tag});
    }
    return products;
}

}  // namespace velmora::testing
