// Turning a fetched result page into products, recognising the seller's own
// product among them, and the rows the result lists show.
#pragma once

#include <cstddef>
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

// Real result pages hold 30 to 60 products. A marketplace page with more is a
// flood rather than a list: it yields no product at all, so no rank is read off
// it and nobody waits for ten thousand rows to fill the list.
inline constexpr int kMaxProductsPerPage = 1000;

// A user page of the search tab: the texts of its marketplace pages joined into
// one, and the byte at which the second page's text begins.
struct UserPageText {
    std::string text;
    std::size_t secondStart = 0;
};

struct ResultRow {
    int position = 0;  // 1-based order on the page
    std::string title;
    std::string link;
    std::string sku{};  // decimal digits; empty when the page names none for the row
    bool ad = false;    // a sponsored product (广告), counted in place like any other

    friend bool operator==(const ResultRow&, const ResultRow&) = default;
};

enum class MatchKind {
    Title,     // a piece of the title
    Sku,       // the number anywhere in the link, as the window has always matched
    WholeSku,  // the product's own SKU, equal to the number digit for digit
};

// Applies each (find, replacement) pair in turn, every occurrence, ignoring case.
std::string ReplaceChain(
    std::string_view text,
    std::initializer_list<std::pair<std::string_view, std::string_view>> pairs);

// Every product of one marketplace page's text, in order, its title read by
// ProductTitle and its link by ProductLink; none when the page holds more than
// kMaxProductsPerPage. `overCap`, when given, tells whether the page was
// dropped for holding too many.
std::vector<ResultRow> ParseProducts(web::RegexObject& re, std::string_view pageText,
                                     bool* overCap = nullptr);

// Every product of a user page, read from the joined text as a whole, so the
// second page's positions continue the first's; none when either marketplace
// page, read on its own, holds more than kMaxProductsPerPage.
std::vector<ResultRow> ParseProducts(web::RegexObject& re, const UserPageText& page,
                                     bool* overCap = nullptr);

// A case-sensitive substring test on the title or the link; an empty condition
// matches any product whose field is not empty. WholeSku compares the row's
// SKU, or where the page names none the number of its item address, with the
// whole condition; an empty condition matches nothing.
bool ProductMatches(const ResultRow& row, MatchKind kind, std::string_view condition);

// The cells of a result list row: position, title, link.
std::vector<std::string> RowCells(const ResultRow& row);

}  // namespace velmora::ranking
