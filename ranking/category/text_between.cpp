/*
 * Cuts out the text between two markers: it finds the first start marker, with its quote
 * placeholder turned into a double quote, and takes everything up to the next end marker after it.
 * ProductListSection applies this with the list container and pager markers.
 */
#include "ranking/category/text_between.h"

#include "web/text.h"

namespace velmora::ranking {
namespace {

constexpr std::string_view kQuotePlaceholder = "#引号";
constexpr std::string_view kListStartMarker = " class=#引号list-h#引号";
constexpr std::string_view kListEndMarker = "上一页";

}  // namespace

std::string TextBetween(std::string_view text, std::string_view startMarker,
                        std::string_view endMarker) {
    const std::string start = web::ReplaceText(startMarker, kQuotePlaceholder, "\"");
    const std::string end = web::ReplaceText(endMarker, kQuotePlaceholder, "\"");
    const int64_t startAt = web::FindText(text, start);
    if (startAt < 0) {
        return {};
    }
    // The end marker is searched for only after the whole start marker. With start "[" and end
    // "]", "a]x[y]z" gives "y", not an empty or negative-length cut.
    const int64_t from = startAt + static_cast<int64_t>(start.size());
    const int64_t endAt = web::FindText(text, end, from);
    if (endAt < 0) {
        return {};
    }
    return web::MiddleText(text, from, endAt - from);
}

std::string ProductListSection(std::string_view categoryPage) {
    return TextBetween(categoryPage, kListStartMarker, kListEndMarker);
}

}  // namespace velmora::ranking
