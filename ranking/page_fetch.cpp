#include "ranking/page_fetch.h"

#include <utility>

namespace velmora::ranking {
namespace {

web::FetchRequest MakeRequest(std::string_view url, bool compress) {
    web::FetchRequest request;
    request.url = std::string(url);
    request.compress = compress;
    return request;
}

}  // namespace

FailureReason ReasonOf(const web::FetchResult& result) {
    if (result.ok) {
        return FailureReason::None;
    }
    if (result.cancelled) {
        return FailureReason::Cancelled;
    }
    return FailureReason::Network;
}

FetchedText FetchRecorded(const EngineContext& context, std::string_view url, bool compress) {
    FetchedText fetched;
    fetched.record.url = std::string(url);
    if (context.fetcher == nullptr) {
        fetched.record.reason = FailureReason::Network;
        return fetched;
    }
    web::FetchResult result = context.fetcher->Fetch(MakeRequest(url, compress));
    fetched.record.status = result.status;
    fetched.record.finalUrl = std::move(result.effectiveUrl);
    fetched.record.contentType = std::move(result.contentType);
    fetched.record.reason = ReasonOf(result);
    if (result.ok) {
        fetched.record.bytes = result.body.size();
        fetched.text = std::move(result.body);
    }
    return fetched;
}

}  // namespace velmora::ranking
