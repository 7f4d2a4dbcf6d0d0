// Fetching one user page of a keyword search: the marketplace's two pages
// 2N−1 and 2N, one after the other with a short random pause between them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ranking/engine_context.h"
#include "ranking/keyword/result_page.h"
#include "ranking/keyword/search_address.h"
#include "ranking/page_value.h"

namespace velmora::ranking {

struct FetchedUserPage {
    UserPageText page;  // both halves joined, UTF-8
    std::vector<FetchRecord> halves;
};

// User page `userPage` in relevance or sales order; a half that failed adds
// no text and says why in its record.
FetchedUserPage FetchRelevancePage(const EngineContext& context, std::string_view encodedKeyword,
                                   int32_t userPage);
FetchedUserPage FetchSalesPage(const EngineContext& context, std::string_view encodedKeyword,
                               int32_t userPage);

// The keyword as it goes into a search address.
std::string EncodeKeyword(std::string_view keyword);

}  // namespace velmora::ranking
