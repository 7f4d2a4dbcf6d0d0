#include "ranking/keyword/result_page.h"

#include <gtest/gtest.h>

#include "tests/support/fake_pages.h"

namespace velmora::ranking {
namespace {

using testing::FakeProduct;
using testing::PageStyle;
using testing::SearchResultPage;

TEST(ParseProducts, ReadsEveryNameBlockInOrderWithCleanedFields) {
    const std::string page = SearchResultPage({
        {"100001", "<em>华为</em> <font class=\"skcolor_ljg\">手机壳</font>\t全包"},
        {"100002", "\n\t\t小米 充电宝\r\n 20000毫安"},
        {"100003", "a &amp; b", "//item.jd.com/<b>100003</b>.html"},
    });
    web::RegexObject re;
    const auto rows = ParseProducts(re, page);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (ResultRow{1, "华为 手机壳全包", "//item.jd.com/100001.html"}));
    // Line breaks stay, TABs go, nothing else changes.
    EXPECT_EQ(rows[1], (ResultRow{2, "\n小米 充电宝\r\n 20000毫安", "//item.jd.com/100002.html"}));
    // Entities are not decoded; tags inside a link are stripped.
    EXPECT_EQ(rows[2], (ResultRow{3, "a &amp; b", "//item.jd.com/100003.html"}));
}

TEST(ParseProducts, NameBlocksInCapitalsStillCount) {
    PageStyle style;
    style.capitals = true;
    style.crlf = true;
    web::RegexObject re;
    const auto rows = ParseProducts(re, SearchResultPage({{"7", "Phone"}, {"8", "Case"}}, style));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].title, "Case");
}

TEST(ParseProducts, CategoryTitlesKeepTheirTabs) {
    web::RegexObject re;
    const auto rows = ParseProducts(re, SearchResultPage({{"9", "a\tb"}}), TitleTabs::Keep);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].title, "a\tb");
}

TEST(ParseProducts, PageWithoutProductsOrCutMidBlock) {
    web::RegexObject re;
    EXPECT_TRUE(ParseProducts(re, "").empty());
    EXPECT_TRUE(ParseProducts(re, "<html><div class=\"p-img\"><a href=\"x\">y</a></div>").empty());
    const std::string page = SearchResultPage({{"1", "first"}, {"2", "second"}});
    const auto cut = page.substr(0, page.find("second") + 3);
    const auto rows = ParseProducts(re, cut);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].title, "first");
}

struct MatchCase {
    const char* name;
    ResultRow row;
    MatchKind kind;
    std::string condition;
    bool expected;
};

class ProductMatchesTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(ProductMatchesTest, IsACaseSensitiveSubstringTest) {
    const auto& c = GetParam();
    EXPECT_EQ(ProductMatches(c.row, c.kind, c.condition), c.expected);
}

const ResultRow kRow{1, "Huawei 手机壳 Mate60", "//item.jd.com/100012043978.html"};

INSTANTIATE_TEST_SUITE_P(
    Cases, ProductMatchesTest,
    ::testing::Values(
        MatchCase{"TitlePiece", kRow, MatchKind::Title, "手机壳", true},
        MatchCase{"TitleCaseMatters", kRow, MatchKind::Title, "huawei", false},
        MatchCase{"TitleWithSpace", kRow, MatchKind::Title, "壳 M", true},
        MatchCase{"SkuInsideLongerNumber", kRow, MatchKind::Sku, "1204397", true},
        MatchCase{"SkuNotInTitle", kRow, MatchKind::Title, "100012043978", false},
        MatchCase{"EmptyConditionMatchesNonEmptyField", kRow, MatchKind::Title, "", true},
        MatchCase{"EmptyFieldMatchesNothing", ResultRow{1, "", "x"}, MatchKind::Title, "", false},
        MatchCase{"TabNeverInATitle", kRow, MatchKind::Title, "Huawei\t", false}),
    [](const auto& info) { return info.param.name; });

TEST(RowCells, PositionTitleLink) {
    EXPECT_EQ(RowCells(kRow), (std::vector<std::string>{"1", kRow.title, kRow.link}));
}

TEST(ReplaceChain, AppliesPairsInTurnIgnoringCase) {
    EXPECT_EQ(ReplaceChain("a\tB\tc", {{"\t", ""}}), "aBc");
    EXPECT_EQ(ReplaceChain("abAB", {{"ab", "x"}, {"xx", "y"}}), "y");
    EXPECT_EQ(ReplaceChain("abc", {{"", "z"}}), "abc");
}

}  // namespace
}  // namespace velmora::ranking
