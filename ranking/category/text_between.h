// Cutting the part of a page that lies between two markers.
#pragma once

#include <string>
#include <string_view>

namespace velmora::ranking {

// The text after the first `startMarker` up to the next `endMarker` after it,
// or the empty text when either is missing. "#引号" in a marker stands for a
// double quote, so markers can be written without quote characters.
std::string TextBetween(std::string_view text, std::string_view startMarker,
                        std::string_view endMarker);

// The product list of a category page: between the list container's class
// attribute and the pager's previous-page link, so product blocks elsewhere
// on the page (recommendations, history) stay out of the count.
std::string ProductListSection(std::string_view categoryPage);

}  // namespace velmora::ranking
