// The whole-SKU match velmora-check asks for: the product whose SKU is the
// number the seller gave, never one whose SKU merely contains it.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "ranking/keyword/result_page.h"

namespace velmora::ranking {

// Prints a row's position, title, link and SKU, so a failing expectation shows the row's fields.
// It sits in the ranking namespace so gtest finds it beside ResultRow.
void PrintTo(const ResultRow& row, std::ostream* out) {
    *out << "{" << row.position << ", \"" << row.title << "\", \"" << row.link << "\", sku \""
         << row.sku << "\"}";
}

namespace {

// An item address carrying the number 100012043978, used as the default link.
constexpr const char* kLink = "//item.jd.com/100012043978.html";

// Every row sits at position 1 with a fixed title; only the SKU and the link vary between cases.
ResultRow Row(std::string sku, std::string link = kLink) {
    return ResultRow{1, "Huawei 手机壳 Mate60", std::move(link), std::move(sku)};
}

struct WholeSkuCase {
    const char* name;
    ResultRow row;
    MatchKind kind;
    std::string condition;
    bool expected;
};

// A failing case names itself.
inline void PrintTo(const WholeSkuCase& c, std::ostream* os) {
    *os << c.name;
}

class WholeSkuMatch : public ::testing::TestWithParam<WholeSkuCase> {};

// A whole-SKU match must equal the entire number, never a prefix, suffix or a longer number.
TEST_P(WholeSkuMatch, ComparesTheWholeNumber) {
    const WholeSkuCase& c = GetParam();
    EXPECT_EQ(ProductMatches(c.row, c.kind, c.condition), c.expected);
}

// The row's own SKU is checked first. The number in the link counts only when the row names no SKU
// and the link is an item address. So Row("555") does not match 100012043978 even though its link
// carries that number. An empty condition matches nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, WholeSkuMatch,
    ::testing::Values(
        WholeSkuCase{"TheRowsSku", Row("100012043978"), MatchKind::WholeSku, "100012043978", true},
        WholeSkuCase{"APieceOfTheSku", Row("100012043978"), MatchKind::WholeSku, "12043978", false},
        WholeSkuCase{"TheFirstDigit", Row("100012043978"), MatchKind::WholeSku, "1", false},
        WholeSkuCase{"ALongerNumber", Row("100012043978"), MatchKind::WholeSku, "1000120439780",
                     false},
        WholeSkuCase{"TheLinksSkuWhereTheRowNamesNone", Row(""), MatchKind::WholeSku,
                     "100012043978", true},
        WholeSkuCase{"APieceOfTheLinksSku", Row(""), MatchKind::WholeSku, "1000120", false},
        WholeSkuCase{"TheRowsOwnSkuComesFirst", Row("555"), MatchKind::WholeSku, "100012043978",
                     false},
        WholeSkuCase{"TheRowsOwnSkuMatches", Row("555"), MatchKind::WholeSku, "555", true},
        WholeSkuCase{"ALinkThatIsNoItemAddress", Row("", "//ccc-x.jd.com/dsp/nc?sku=100012043978"),
                     MatchKind::WholeSku, "100012043978", false},
        WholeSkuCase{"AnEmptyConditionMatchesNothing", Row("100012043978"), MatchKind::WholeSku, "",
                     false},
        WholeSkuCase{"NoSkuAnywhereMatchesNothing", Row("", ""), MatchKind::WholeSku, "", false},
        // The window's SKU match stays a search in the link.
        WholeSkuCase{"TheWindowsMatchFindsAPiece", Row("100012043978"), MatchKind::Sku, "12043978",
                     true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmora::ranking
