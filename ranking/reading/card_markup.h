// The reading of the result page the marketplace builds by script since 2025:
// every product a card element carrying data-sku, its classes hashed names
// that change from build to build, so nothing here reads a class by name.
//
// The result list is found by its shape: each card belongs to the nearest
// element around it that holds more than one card (or to the page, when no
// element does), and the element holding the most cards is the list, the
// first of them in page order on a tie. A card inside another card is part of
// it. Every other card (a recommendation box, products seen before, the boxes
// of the earlier markup) is shown as a side product and never ranked, and so
// is every card of a page whose text, outside the cards, says nothing was
// found ("抱歉，没有找到相关的商品"): those are recommendations.
//
// A card's title is the longest of its title attributes and its first
// image's alt (a shop link's or a button's title is shorter than a product's
// name), else the text of the first element whose class holds "title"; each
// is cleaned as every reading cleans a title, and measured in characters. A card is an ad when a
// piece of its text reads 广告 on its own, or one of its classes holds "_ad_".
#pragma once

#include <string_view>

#include "ranking/reading/later_markup.h"

namespace velmora::ranking {

// Reads one page's text (UTF-8) in one pass, linear in its size: the cards in
// page order, side cards included; none kept past kMaxProductsPerPage ranked
// cards.
LaterMarkupReading ReadCardMarkup(std::string_view page);

}  // namespace velmora::ranking
