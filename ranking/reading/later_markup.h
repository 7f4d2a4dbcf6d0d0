// The reading of the result markup the marketplace has written since at least
// 2017: one product per result item carrying data-sku, its title read from the
// name block's link, sponsored items marked, side boxes kept apart from the ranking.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ranking/reading/html_scan.h"

namespace velmora::ranking {

struct MarkupProduct {
    bool side = false;  // in a hot-sales or recommendation box: shown, never ranked
    bool ad = false;    // a sponsored item (广告): it keeps its place in the list
    std::string sku;    // decimal digits; empty when the item names none
    std::string title;
    // The item address built from the SKU, so SKU matching works for ads whose
    // links go through another host; the name link as written without a SKU.
    std::string link;

    friend bool operator==(const MarkupProduct&, const MarkupProduct&) = default;
};

struct LaterMarkupReading {
    std::vector<MarkupProduct> products;  // page order, side-box products included
    int mainCount = 0;                    // the products outside side boxes
    // More than kMaxProductsPerPage products outside side boxes: none are kept.
    bool overCap = false;
};

// Reads one marketplace page's text (UTF-8) in one pass, linear in its size.
LaterMarkupReading ReadLaterMarkup(std::string_view page);

// Whether a tag opens one of the boxes beside or above the list of this
// markup whose products are shown but never ranked (hot sales, promoted
// goods, recommendations, recently viewed).
bool StartsSideBox(const HtmlTag& tag);

// The address of a product's item page, as the marketplace writes it.
std::string ItemAddress(std::string_view sku);

}  // namespace velmora::ranking
