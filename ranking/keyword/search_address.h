// Addresses of the marketplace's keyword result pages. One user page is two
// marketplace pages: user page N is marketplace pages 2N-1 and 2N.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace velmora::ranking {

enum class SearchOrder { Relevance, Sales };

// The two marketplace page numbers of user page `userPage`, as decimal text.
std::pair<std::string, std::string> MarketplacePages(int32_t userPage);

// The search address for an already URL-encoded keyword and one marketplace page number.
std::string SearchAddress(std::string_view searchHost, SearchOrder order,
                          std::string_view encodedKeyword, std::string_view pageNumber);

}  // namespace velmora::ranking
