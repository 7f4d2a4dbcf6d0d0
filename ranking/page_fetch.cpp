/*
 * Runs one fetch through the context's fetcher and turns the result into a FetchRecord.
 * FetchRecorded adds the delivery area to the address and as cookies, and passes the context's
 * pageCut as the cancel source. It keeps the body only when the fetch succeeded. ReasonOf maps the
 * fetcher's failure codes onto FailureReason. UserPageDeadline asks the fetcher for one deadline
 * that both halves of a search page share.
 */
#include "ranking/page_fetch.h"

#include <utility>

#include "ranking/delivery_area.h"

namespace velmora::ranking {
namespace {

// The request stores the stop pointer itself, so the cancel source has to outlive the fetch.
web::FetchRequest MakeRequest(std::string_view url, web::Compression compression,
                              std::optional<std::chrono::steady_clock::time_point> deadline,
                              const web::CancelSource* stop) {
    web::FetchRequest request;
    request.url = std::string(url);
    request.compression = compression;
    request.deadline = deadline;
    request.stop = stop;
    return request;
}

}  // namespace

FailureReason ReasonOf(const web::FetchResult& result) {
    // A successful result counts as None whatever failure code it carries.
    if (result.ok) {
        return FailureReason::None;
    }
    using web::FetchFailure;
    switch (result.failure) {
        // A failed result with no failure code falls through to the check below. No fetch failure
        // maps to TooManyProducts.
        case FetchFailure::None:
            break;
        case FetchFailure::BadAddress:
            return FailureReason::BadAddress;
        case FetchFailure::Timeout:
            return FailureReason::Timeout;
        case FetchFailure::Refused:
            return FailureReason::Refused;
        case FetchFailure::Dns:
            return FailureReason::Dns;
        case FetchFailure::Tls:
            return FailureReason::Tls;
        case FetchFailure::TooLarge:
            return FailureReason::TooLarge;
        case FetchFailure::Cancelled:
            return FailureReason::Cancelled;
        case FetchFailure::OffMarketplaceRedirect:
            return FailureReason::OffMarketplaceRedirect;
        case FetchFailure::RedirectLoop:
            return FailureReason::RedirectLoop;
        case FetchFailure::BadEncoding:
            return FailureReason::BadEncoding;
        case FetchFailure::Network:
            return FailureReason::Network;
        case FetchFailure::BrowserCrashed:
            return FailureReason::BrowserCrashed;
        case FetchFailure::Unsettled:
            return FailureReason::Unsettled;
    }
    // This is also reached for a failure value outside the listed cases: the result's cancelled
    // flag picks Cancelled, and otherwise the reason is Network.
    return result.cancelled ? FailureReason::Cancelled : FailureReason::Network;
}

std::optional<std::chrono::steady_clock::time_point> UserPageDeadline(
    const EngineContext& context) {
    // With no fetcher there is no deadline, and FetchRecorded then records Network.
    if (context.fetcher == nullptr) {
        return std::nullopt;
    }
    return context.fetcher->UserPageDeadline();
}

FetchedText FetchRecorded(const EngineContext& context, std::string_view url,
                          web::Compression compression,
                          std::optional<std::chrono::steady_clock::time_point> deadline) {
    FetchedText fetched;
    // The area goes as the page's own search call sends it, and as the
    // cookie its 配送至 picker sets.
    const std::string asked = WithDeliveryArea(url, context.area);
    // The record keeps the address actually asked for, including the delivery area, not the url
    // passed in.
    fetched.record.url = asked;
    // With no fetcher the record gets Network as its reason, status stays 0, and the text stays
    // empty.
    if (context.fetcher == nullptr) {
        fetched.record.reason = FailureReason::Network;
        return fetched;
    }
    web::FetchRequest request = MakeRequest(asked, compression, deadline, context.pageCut);
    request.cookies = DeliveryAreaCookies(context.area);
    web::FetchResult result = context.fetcher->Fetch(request);
    // Status, final address and content type are copied even for a failed fetch, so its record
    // shows how far the fetch got.
    fetched.record.status = result.status;
    fetched.record.finalUrl = std::move(result.effectiveUrl);
    fetched.record.contentType = std::move(result.contentType);
    fetched.record.reason = ReasonOf(result);
    fetched.record.listedSkus = std::move(result.listedSkus);
    // Bytes and text are set only on success; a failed fetch leaves them 0 and empty.
    if (result.ok) {
        fetched.record.bytes = result.body.size();
        fetched.text = std::move(result.body);
    }
    return fetched;
}

}  // namespace velmora::ranking
