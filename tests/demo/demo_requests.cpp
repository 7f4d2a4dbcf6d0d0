/*
 * Shared helpers for the demo tests: they send requests to the demo marketplace's port with
 * absolute addresses, decode the replies the way the program does, and build the search and list
 * addresses. Get puts Host first, then the offered compression, then the caller's fields. It turns
 * the raw reply into a Page whose text is decompressed and converted to UTF-8. KindOf passes such
 * a Page and its final address to the program's classifier. Member returns a shared null value for
 * missing JSON keys, so lookups can be chained.
 */
#include "tests/demo/demo_requests.h"

#include <gtest/gtest.h>

#include <cstddef>

#include "demo/catalogue.h"
#include "marketplace_double/header_lookup.h"
#include "tests/demo/proxy_client.h"
#include "web/codec.h"
#include "web/content_decoding.h"

namespace velmora::demo {

std::string HostOf(const std::string& url) {
    const std::string rest = url.substr(url.find("://") + 3);
    return rest.substr(0, rest.find_first_of("/?"));
}

Page Get(const DemoMarket& market, const std::string& url, std::string_view acceptEncoding,
         const testing::HeaderList& fields) {
    // Host is always the first field, so a caller's fields come after it and after
    // Accept-Encoding; an empty acceptEncoding offers no compression.
    testing::HeaderList sent = {{"Host", HostOf(url)}};
    if (!acceptEncoding.empty()) {
        sent.emplace_back("Accept-Encoding", std::string(acceptEncoding));
    }
    sent.insert(sent.end(), fields.begin(), fields.end());
    const RawResponse response = RawGet(market.Port(), url, sent);
    Page page;
    page.status = response.status;
    page.headers = response.headers;
    page.contentType = testing::HeaderValue(response.headers, "Content-Type").value_or("");
    page.contentEncoding = testing::HeaderValue(response.headers, "Content-Encoding").value_or("");
    // 64 << 20 caps the decoded size at 64 MiB. A failed decode fails only the expectation below,
    // and the page's text is then built from an empty body.
    const auto inflated =
        web::DecodeContentEncoding(response.body, page.contentEncoding, std::size_t{64} << 20);
    EXPECT_TRUE(inflated.has_value()) << url;
    page.text = web::BodyToUtf8(inflated.value_or(""), page.contentType);
    return page;
}

// Relevance uses the short query; every other order adds the fixed sales-sort fields with psort=3.
// The keyword is URL-encoded, and page 2 ends the address in "&page=2".
std::string SearchUrl(std::string_view keyword, SearchOrder order, int page) {
    const std::string middle =
        order == SearchOrder::Relevance
            ? "&enc=utf-8&page="
            : "&enc=utf-8&qr=&qrst=UNEXPAND&et=&rt=1&sttr=1&click=&psort=3&page=";
    return kHosts.search + "/Search?keyword=" + web::UrlEncode(keyword, true, true) + middle +
           std::to_string(page);
}

std::string ListUrl(std::string_view ids) {
    return kHosts.list + "/list.html?cat=" + std::string(ids);
}

// Builds a fresh Catalogue and keeps only its keyword-list entries, in catalogue order.
std::vector<KnownProduct> KeywordSightings() {
    std::vector<KnownProduct> sightings;
    const Catalogue catalogue;
    for (const KnownProduct& known : catalogue.KnownProducts()) {
        if (known.kind == ListKind::Keyword) {
            sightings.push_back(known);
        }
    }
    return sightings;
}

const JsonValue& Member(const JsonValue& object, std::string_view key) {
    // One static default JsonValue stands for every missing member, so the returned reference
    // outlives the call and chained lookups give empty results.
    static const JsonValue kNull;
    const JsonValue* found = object.Find(key);
    return found != nullptr ? *found : kNull;
}

// Only status and final address are set in the fetch record; an empty finalUrl is passed on as it
// is.
ranking::PageKind KindOf(const Page& page, const std::string& finalUrl) {
    ranking::FetchRecord fetch;
    fetch.status = page.status;
    fetch.finalUrl = finalUrl;
    return ranking::KindOfPageWithoutProducts(page.text, fetch);
}

std::string_view KindName(ranking::PageKind kind) {
    return ranking::PageKindName(kind);
}

}  // namespace velmora::demo
