// Turning a fetched result page into products, recognising the seller's own
// product among them, and the rows the result lists show.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "web/regex_object.h"

namespace velmora::ranking {

// One product name block; group 1 is the link, group 2 the title markup.
inline constexpr std::string_view kProductPattern =
    R"re(<div class="p-name">[\s\S]*?<a[\s\S]*?href="([\s\S]*?)"[\s\S]*?>([\s\S]*?)</a>)re";

struct ResultRow {
    int position = 0;  // 1-based order on the page
    std::string title;
    std::string link;

    friend bool operator==(const ResultRow&, const ResultRow&) = default;
};

enum class MatchKind { Title, Sku };

// Whether keyword pages' titles lose their TAB characters; category pages keep them.
enum class TitleTabs { Remove, Keep };

// Applies each (find, replacement) pair in turn, every occurrence, ignoring case.
std::string ReplaceChain(
    std::string_view text,
    std::initializer_list<std::pair<std::string_view, std::string_view>> pairs);

// Every product of the page text, in order, with titles and links cleaned.
std::vector<ResultRow> ParseProducts(web::RegexObject& re, std::string_view pageText,
                                     TitleTabs tabs = TitleTabs::Remove);

// A case-sensitive substring test on the title or the link; an empty condition
// matches any product whose field is not empty.
bool ProductMatches(const ResultRow& row, MatchKind kind, std::string_view condition);

// The cells of a result list row: position, title, link.
std::vector<std::string> RowCells(const ResultRow& row);

}  // namespace velmora::ranking
