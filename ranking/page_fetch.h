// One fetch of one address, kept as a record of how it went.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "ranking/engine_context.h"
#include "ranking/page_value.h"

namespace velmora::ranking {

struct FetchedText {
    std::string text;  // UTF-8; empty when the fetch failed
    FetchRecord record;
};

// `deadline` bounds the fetch: a user page's halves share one.
FetchedText FetchRecorded(const EngineContext& context, std::string_view url,
                          web::Compression compression,
                          std::optional<std::chrono::steady_clock::time_point> deadline);

// When a user page started now must be read by; none without a fetcher.
std::optional<std::chrono::steady_clock::time_point> UserPageDeadline(const EngineContext& context);

// The reason a failed fetch gives; None for a fetch that succeeded.
FailureReason ReasonOf(const web::FetchResult& result);

}  // namespace velmora::ranking
