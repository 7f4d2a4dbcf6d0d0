// A rank check as a value: where to look, how to recognise the seller's
// product and which pages to read. Read once from a front end, then fixed.
#pragma once

#include <cstdint>
#include <string>

#include "ranking/keyword/result_page.h"
#include "ranking/keyword/search_address.h"

namespace velmora::ranking {

// The marketplace lists at most this many pages of a search or a category.
inline constexpr int32_t kMaxListedPages = 100;

enum class RankSource { KeywordSearch, CategoryList };

enum class RankMode {
    SinglePage,  // the one page named by `pageText`
    Walk,        // pages 1 to `pageCount`, until the product turns up
};

struct RankRequest {
    RankSource source = RankSource::KeywordSearch;
    // The search words as typed; they are encoded when an address is built.
    std::string keyword;
    // The category list address as typed; "&page=" and the number are appended.
    std::string listAddress;
    SearchOrder order = SearchOrder::Relevance;
    MatchKind match = MatchKind::Title;
    std::string condition;
    RankMode mode = RankMode::SinglePage;
    // The single page as the seller typed it: category addresses and the
    // messages use it unchanged, the search pages its whole number.
    std::string pageText = "1";
    int32_t pageCount = 0;  // pages a walk may read
    // The delivery area's code ("19_1601_0_0", see delivery_area.h); empty:
    // the marketplace's own choice.
    std::string area = {};

    friend bool operator==(const RankRequest&, const RankRequest&) = default;
};

}  // namespace velmora::ranking
