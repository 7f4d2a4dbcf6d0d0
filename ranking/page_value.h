// What reading one page gave: the products, where the seller's product
// stands, and how each fetch went; and the outcome of a whole check.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ranking/keyword/result_page.h"

namespace velmora::ranking {

// What a fetched page was. Every kind but Products is a page without products:
// the walk stops at it and the window shows it as a page without products.
enum class PageKind {
    Products,      // the page listed at least one product
    NoResults,     // the marketplace's own "nothing found" page
    SignIn,        // a redirect to the passport host, or a login form
    Verification,  // a verification or risk page
    RateLimit,     // a "too frequent" notice
    ScriptShell,   // a page whose products a script would build
    Unreadable,    // a page came back that none of the above describes
    Failed,        // no usable page came back; the reason says why
};

enum class FailureReason {
    None,
    Timeout,
    Refused,
    Dns,
    Tls,
    TooLarge,
    TooManyProducts,
    OffMarketplaceRedirect,
    RedirectLoop,
    BadAddress,   // the address cannot be fetched at all
    BadEncoding,  // the reply's content coding is unknown or broken
    Cancelled,
    Network,         // any other transfer failure
    BrowserCrashed,  // the browser engine's page process died
    Unsettled,       // a script-built page never stopped changing
};

// Stable machine names ("no-results", "sign-in", "off-marketplace-redirect"), never display text.
std::string_view PageKindName(PageKind kind);
std::string_view FailureReasonName(FailureReason reason);

// One HTTP exchange behind a page.
struct FetchRecord {
    std::string url;
    long status = 0;
    std::string finalUrl;
    std::string contentType;
    std::size_t bytes = 0;  // of the decoded body
    FailureReason reason = FailureReason::None;
    // The SKUs the page's own list replies named, where the engine saw them.
    std::optional<std::vector<std::string>> listedSkus = std::nullopt;

    friend bool operator==(const FetchRecord&, const FetchRecord&) = default;
};

// How the products read from a page compare with the list the page's own
// script was given, where a browser engine could see it.
enum class ListCheck {
    Unseen,   // no list reply was seen: read directly, or a page built without one
    Agrees,   // the same SKUs in the same order
    Differs,  // the page showed other products, or in another order, than it was sent
};

struct PageValue {
    int32_t page = 0;      // the page number of the check
    std::string pageText;  // how addresses and messages name the page
    std::vector<ResultRow> rows;
    std::optional<int> foundPosition;  // first product that matches the condition
    PageKind kind = PageKind::Unreadable;
    FailureReason reason = FailureReason::None;
    std::vector<FetchRecord> fetches;  // a search page has two halves
    ListCheck listCheck = ListCheck::Unseen;

    int ProductCount() const { return static_cast<int>(rows.size()); }
    int AdCount() const;  // sponsored products among them
    const ResultRow* FoundRow() const;
};

enum class Outcome { Found, NotFound, Failed, Stopped };

// One product of a page a check read, kept with the check so that the
// products around the seller's can be compared from one check to the next.
struct ListedProduct {
    int32_t page = 0;
    int position = 0;  // on that page
    // Counted as the seller's own rank is: (page − 1) × the page's product
    // count + position.
    int64_t rank = 0;
    std::string sku;  // empty where the page names none
    std::string title;
    bool ad = false;

    friend bool operator==(const ListedProduct&, const ListedProduct&) = default;
};
std::string_view OutcomeName(Outcome outcome);

struct RankOutcome {
    Outcome outcome = Outcome::NotFound;
    int32_t page = 0;  // the page read last (for a found product, its page)
    std::string pageText;
    int position = 0;         // on that page; 0 unless found
    int64_t overallRank = 0;  // (page − 1) × the page's product count + position
    int pageProducts = 0;     // products of the page read last
    int pageAds = 0;          // sponsored products among them
    int pagesRead = 0;
    std::string title;
    std::string link;
    bool ad = false;                       // the found product is a sponsored one
    PageKind kind = PageKind::Unreadable;  // of the page read last
    FailureReason reason = FailureReason::None;
    // The engine that read the pages (PageFetcher::EngineId); empty with none.
    std::string engine;
    // Every product of every page read, in the order read.
    std::vector<ListedProduct> listed;
};

}  // namespace velmora::ranking
