/*
 * Gives the stable machine names of page kinds, failure reasons and outcomes, plus the two reads
 * PageValue derives from its rows. Each switch names every enumerator. The trailing return runs
 * only for a value outside the enum, and it falls back to the failed or network name. AdCount and
 * FoundRow only read rows and foundPosition.
 */
#include "ranking/page_value.h"

namespace velmora::ranking {

std::string_view PageKindName(PageKind kind) {
    switch (kind) {
        case PageKind::Products:
            return "products";
        case PageKind::NoResults:
            return "no-results";
        case PageKind::SignIn:
            return "sign-in";
        case PageKind::Verification:
            return "verification";
        case PageKind::RateLimit:
            return "rate-limit";
        case PageKind::ScriptShell:
            return "script-shell";
        case PageKind::Unreadable:
            return "unreadable";
        case PageKind::Failed:
            return "failed";
    }
    // This is only reached for a value outside PageKind.
    return "failed";
}

std::string_view FailureReasonName(FailureReason reason) {
    switch (reason) {
        case FailureReason::None:
            // An empty name means no reason; FailureText skips its reason scan for it.
            return "";
        case FailureReason::Timeout:
            return "timeout";
        case FailureReason::Refused:
            return "refused";
        case FailureReason::Dns:
            return "dns";
        case FailureReason::Tls:
            return "tls";
        case FailureReason::TooLarge:
            return "too-large";
        case FailureReason::TooManyProducts:
            return "too-many-products";
        case FailureReason::OffMarketplaceRedirect:
            return "off-marketplace-redirect";
        case FailureReason::RedirectLoop:
            return "redirect-loop";
        case FailureReason::BadAddress:
            return "bad-address";
        case FailureReason::BadEncoding:
            return "bad-encoding";
        case FailureReason::Cancelled:
            return "cancelled";
        case FailureReason::Network:
            return "network";
        case FailureReason::BrowserCrashed:
            return "browser-crashed";
        case FailureReason::Unsettled:
            return "unsettled";
    }
    // This is only reached for a value outside FailureReason.
    return "network";
}

std::string_view OutcomeName(Outcome outcome) {
    switch (outcome) {
        case Outcome::Found:
            return "found";
        case Outcome::NotFound:
            return "not-found";
        case Outcome::Failed:
            return "failed";
        case Outcome::Stopped:
            return "stopped";
    }
    return "failed";
}

// Sponsored rows keep their place on the page, so they are counted in ProductCount as well as
// here.
int PageValue::AdCount() const {
    int ads = 0;
    for (const ResultRow& row : rows) {
        ads += row.ad ? 1 : 0;
    }
    return ads;
}

const ResultRow* PageValue::FoundRow() const {
    if (!foundPosition) {
        return nullptr;
    }
    // foundPosition is 1-based: position 3 reads rows[2]. A position of 0 wraps to the largest
    // index, and like any position past the rows, it fails the bound check and gives nullptr.
    const auto index = static_cast<std::size_t>(*foundPosition - 1);
    return index < rows.size() ? &rows[index] : nullptr;
}

}  // namespace velmora::ranking
