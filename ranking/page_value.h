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

// Extensible: new kinds name pages that say why they hold no products.
enum class PageKind {
    Products,    // the page listed at least one product
    NoProducts,  // a page came back, but without products
    Failed,      // no usable page came back; the reason says why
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
    Network,  // any other transfer failure
};

// Stable machine names ("no-products", "off-marketplace-redirect"), never display text.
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

    friend bool operator==(const FetchRecord&, const FetchRecord&) = default;
};

struct PageValue {
    int32_t page = 0;      // the page number of the check
    std::string pageText;  // how addresses and messages name the page
    std::vector<ResultRow> rows;
    std::optional<int> foundPosition;  // first product that matches the condition
    PageKind kind = PageKind::NoProducts;
    FailureReason reason = FailureReason::None;
    std::vector<FetchRecord> fetches;  // a search page has two halves

    int ProductCount() const { return static_cast<int>(rows.size()); }
    const ResultRow* FoundRow() const;
};

enum class Outcome { Found, NotFound, Failed, Stopped };
std::string_view OutcomeName(Outcome outcome);

struct RankOutcome {
    Outcome outcome = Outcome::NotFound;
    int32_t page = 0;  // the page read last (for a found product, its page)
    std::string pageText;
    int position = 0;         // on that page; 0 unless found
    int64_t overallRank = 0;  // (page − 1) × the page's product count + position
    int pageProducts = 0;     // products of the page read last
    int pagesRead = 0;
    std::string title;
    std::string link;
    PageKind kind = PageKind::NoProducts;  // of the page read last
    FailureReason reason = FailureReason::None;
};

}  // namespace velmora::ranking
