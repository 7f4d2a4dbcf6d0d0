// Fetching one page of a category list, as the seller typed its address.
#pragma once

#include <string>
#include <string_view>

#include "ranking/engine_context.h"
#include "ranking/page_fetch.h"

namespace velmora::ranking {

// The address of one page of the category list the seller typed: neither
// checked nor encoded, "&page=" and the page text appended.
std::string CategoryPageAddress(std::string_view categoryAddress, std::string_view pageText);

FetchedText FetchCategoryPage(const EngineContext& context, std::string_view categoryAddress,
                              std::string_view pageText);

}  // namespace velmora::ranking
