/*
 * Builds the marketplace's keyword search addresses and maps one user page to the two marketplace
 * page numbers behind it; search_pages calls both, first for the numbers and then for one address
 * per half.
 */
#include "ranking/keyword/search_address.h"

#include <cmath>

#include "web/text.h"

namespace velmora::ranking {

std::pair<std::string, std::string> MarketplacePages(int32_t userPage) {
    // User page N becomes marketplace pages 2N−1 and 2N, so user page 1 gives "1" and "2", and
    // user page 3 gives 5 and 6 as "5" and "6".
    const double first = std::trunc(static_cast<double>(userPage) * 2 - 1);
    return {web::NumberToText(first), web::NumberToText(first + 1)};
}

std::string SearchAddress(std::string_view searchHost, SearchOrder order,
                          std::string_view encodedKeyword, std::string_view pageNumber) {
    constexpr std::string_view kRelevanceMiddle = "&enc=utf-8&page=";
    constexpr std::string_view kSalesMiddle =
        "&enc=utf-8&qr=&qrst=UNEXPAND&et=&rt=1&sttr=1&click=&psort=3&page=";
    std::string address(searchHost);
    address += "/Search?keyword=";
    address += encodedKeyword;
    // Both middles end in "&page=", so the page number appended next completes either address.
    address += order == SearchOrder::Relevance ? kRelevanceMiddle : kSalesMiddle;
    address += pageNumber;
    return address;
}

}  // namespace velmora::ranking
