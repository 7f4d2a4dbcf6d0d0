// One fetch of one address, kept as a record of how it went.
#pragma once

#include <string>
#include <string_view>

#include "ranking/engine_context.h"
#include "ranking/page_value.h"

namespace velmora::ranking {

struct FetchedText {
    std::string text;  // UTF-8; empty when the fetch failed
    FetchRecord record;
};

FetchedText FetchRecorded(const EngineContext& context, std::string_view url, bool compress);

// The reason a failed fetch gives; None for a fetch that succeeded.
FailureReason ReasonOf(const web::FetchResult& result);

}  // namespace velmora::ranking
