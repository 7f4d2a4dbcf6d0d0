// Reading a fetched or saved page into products, in one place for the rank
// engine and for velmora-check read: the product pattern's reading first, the
// later markup's reading where it finds none, the cards of a page built by
// script where neither finds any, and the page's kind.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ranking/keyword/result_page.h"
#include "ranking/page_value.h"
#include "ranking/reading/later_markup.h"
#include "web/regex_object.h"

namespace velmora::ranking {

struct ProductReading {
    std::vector<ResultRow> rows;  // the ranked products, positions from 1
    bool overCap = false;         // a page past kMaxProductsPerPage: no rows
};

// A user page of the search tab (two marketplace pages joined). Where the
// product pattern finds products they stand, and take the later reading's
// SKUs and ad marks when it lists the same SKUs in the same order; where it
// finds none, the later reading of each half, positions running on; where
// that finds none either, the card reading of each half the same way.
ProductReading ReadUserPageProducts(web::RegexObject& re, const UserPageText& page);

// A category list page: the product pattern in the list section, else the
// later reading of the whole page, else its card reading.
ProductReading ReadCategoryPageProducts(web::RegexObject& re, std::string_view page);

// What a saved page shows a reader: the later reading with its side-box
// products; for a page in the old markup only, the product pattern's reading
// with SKUs taken from the links; for a page built by script, its cards with
// the side ones.
struct SavedPageReading {
    PageKind kind = PageKind::Unreadable;
    FailureReason reason = FailureReason::None;
    std::vector<MarkupProduct> products;  // page order, side-box products included
};

SavedPageReading ReadSavedPage(web::RegexObject& re, std::string_view page);

// The bytes of a saved page as UTF-8, in whatever encoding the marketplace
// wrote it: a byte order mark or a declared charset decides, else the bytes
// stay when they are valid UTF-8 and are read as GB18030 otherwise.
std::string SavedPageText(std::string_view bytes);

}  // namespace velmora::ranking
