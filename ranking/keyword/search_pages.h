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

FetchedUserPage FetchUserPage(const EngineContext& context, SearchOrder order,
                              std::string_view encodedKeyword, int32_t userPage);

// The joined text of user page `userPage`; a half that failed adds nothing.
std::string FetchRelevancePage(const EngineContext& context, std::string_view encodedKeyword,
                               int32_t userPage);
std::string FetchSalesPage(const EngineContext& context, std::string_view encodedKeyword,
                           int32_t userPage);

// The keyword as it goes into a search address.
std::string EncodeKeyword(std::string_view keyword);

}  // namespace velmora::ranking
