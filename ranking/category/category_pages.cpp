/*
 * Builds the address of one category list page by appending "&page=" and the page text, then
 * fetches it through FetchRecorded, uncompressed, within the user page deadline.
 */
#include "ranking/category/category_pages.h"

namespace velmora::ranking {

// The page text goes in as typed, so "…/list.html?cat=1" with "2" gives
// "…/list.html?cat=1&page=2".
std::string CategoryPageAddress(std::string_view categoryAddress, std::string_view pageText) {
    std::string address(categoryAddress);
    address += "&page=";
    address += pageText;
    return address;
}

FetchedText FetchCategoryPage(const EngineContext& context, std::string_view categoryAddress,
                              std::string_view pageText) {
    // The list host was never asked for compressed pages.
    return FetchRecorded(context, CategoryPageAddress(categoryAddress, pageText),
                         web::Compression::None, UserPageDeadline(context));
}

}  // namespace velmora::ranking
