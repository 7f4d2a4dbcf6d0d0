// The rank engine: runs a rank request page by page through the fetcher and
// reports every page as a value. Both front ends, the window and the
// command line, render these values; neither reads pages itself.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "ranking/engine_context.h"
#include "ranking/page_value.h"
#include "ranking/rank_request.h"
#include "web/regex_object.h"

namespace velmora::ranking {

// A keyword walk waits this long before each user page, like a person reading.
inline constexpr int32_t kWalkPauseLow = 1100;
inline constexpr int32_t kWalkPauseHigh = 1800;

// Called with each page as soon as it has been read, before the walk decides
// whether to go on.
using PageObserver = std::function<void(const PageValue&)>;

// Reads page `page` of the request's source; `pageText` names it in the
// address (category lists) and in the messages.
PageValue ReadRankPage(const RankRequest& request, const EngineContext& context,
                       web::RegexObject& re, int32_t page, const std::string& pageText);

// The whole check: the single page, or the walk over pages 1 to the page
// count that ends at the product, at a page without products, at the last
// page, or after the page during which the context's stop was raised.
RankOutcome RunRankCheck(const RankRequest& request, const EngineContext& context,
                         const PageObserver& onPage = {});

// The outcome a single page gives on its own.
RankOutcome OutcomeOfPage(const PageValue& page);

}  // namespace velmora::ranking
