/*
 * Checks how search-result page text becomes numbered rows of position, title and link, and how a
 * row is matched against a seller's condition. Each test builds fake marketplace markup with
 * SearchResultPage, reads it with ParseProducts using its own RegexObject, and compares whole
 * ResultRow values. A UserPageText joins two marketplace pages and carries the first page's
 * length, so the per-page product cap applies to each page. The joined text still reads as one
 * text. ProductMatches is tested on hand-built rows and on rows parsed from title markup, followed
 * by RowCells and ReplaceChain.
 */
#include "ranking/keyword/result_page.h"

#include <gtest/gtest.h>

#include <ostream>

#include "marketplace_double/fake_pages.h"

namespace velmora::ranking {
namespace {

using testing::FakeProduct;
using testing::PageStyle;
using testing::SearchResultPage;

TEST(ParseProducts, ReadsEveryNameBlockInOrderWithCleanedFields) {
    // The three titles cover a highlight tag, a tab, line breaks with indentation and a
    // promo-words tag. They also cover an entity reference in a title and, through the third
    // argument, in a link.
    const std::string page = SearchResultPage({
        {"100001", "<em>华为</em> <font class=\"skcolor_ljg\">手机壳</font>\t全包"},
        {"100002",
         "\n\t\t小米 充电宝\r\n 20000毫安\n\t\t<i class=\"promo-words\">下单赠数据线</i>\n"},
        {"100003", "a &amp; b", "//item.jd.com/<b>100003</b>.html?from=search&amp;x=1"},
    });
    web::RegexObject re;
    const auto rows = ParseProducts(re, page);
    ASSERT_EQ(rows.size(), 3u);
    // Tags are dropped and the tab vanishes without leaving a space: "手机壳\t全包" reads "手机壳全包".
    // Where no link is given, the fake links to "//item.jd.com/<sku>.html".
    EXPECT_EQ(rows[0], (ResultRow{1, "华为 手机壳全包", "//item.jd.com/100001.html"}));
    // Leading and trailing whitespace is trimmed, "\r\n " between two words becomes one space, and
    // the promo words are not part of the title.
    EXPECT_EQ(rows[1], (ResultRow{2, "小米 充电宝 20000毫安", "//item.jd.com/100002.html"}));
    // "&amp;" is decoded in both fields, and the <b> around the SKU in the link is removed.
    EXPECT_EQ(rows[2], (ResultRow{3, "a & b", "//item.jd.com/100003.html?from=search&x=1"}));
}

TEST(ParseProducts, NameBlocksInCapitalsStillCount) {
    PageStyle style;
    // Upper-case markup and CRLF line ends must not hide any name block.
    style.capitals = true;
    style.crlf = true;
    web::RegexObject re;
    const auto rows = ParseProducts(re, SearchResultPage({{"7", "Phone"}, {"8", "Case"}}, style));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].title, "Case");
}

TEST(ParseProducts, PageWithoutProductsOrCutMidBlock) {
    web::RegexObject re;
    // Empty text yields no rows rather than an error.
    EXPECT_TRUE(ParseProducts(re, "").empty());
    // An image block without a name block is not a product.
    EXPECT_TRUE(ParseProducts(re, "<html><div class=\"p-img\"><a href=\"x\">y</a></div>").empty());
    const std::string page = SearchResultPage({{"1", "first"}, {"2", "second"}});
    // The cut keeps "sec" of the second title, so the second block never closes and only the first
    // product is returned.
    const auto cut = page.substr(0, page.find("second") + 3);
    const auto rows = ParseProducts(re, cut);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].title, "first");
}

// `count` products titled by their place, from `first` on.
std::vector<FakeProduct> Numbered(int first, int count) {
    std::vector<FakeProduct> products;
    for (int i = first; i < first + count; ++i) {
        // The SKU equals the place, so the product at place 90 links to "//item.jd.com/90.html"
        // and is titled "商品90".
        products.push_back({std::to_string(i), "商品" + std::to_string(i)});
    }
    return products;
}

// firstPage and secondPage are product counts on each marketplace page, not page numbers.
struct CapCase {
    const char* name;
    int firstPage;
    int secondPage;  // -1: a single marketplace page
    std::size_t expectedRows;
};

// A failing case names itself.
inline void PrintTo(const CapCase& c, std::ostream* os) {
    *os << c.name;
}

class ProductCapTest : public ::testing::TestWithParam<CapCase> {};

TEST_P(ProductCapTest, APagePastTheCapYieldsNothing) {
    const auto& c = GetParam();
    web::RegexObject re;
    // Products on the first page are numbered 1 through firstPage.
    const std::string first = SearchResultPage(Numbered(1, c.firstPage));
    std::vector<ResultRow> rows;
    if (c.secondPage < 0) {
        rows = ParseProducts(re, first);
    } else {
        // Numbering runs on from the first page, so row n is still product n across the join.
        const std::string second = SearchResultPage(Numbered(c.firstPage + 1, c.secondPage));
        // The second field marks where the second marketplace page starts in the joined text. With
        // it the cap is judged per page, so 600 + 600 products are all read.
        rows = ParseProducts(re, UserPageText{first + second, first.size()});
    }
    ASSERT_EQ(rows.size(), c.expectedRows);
    if (!rows.empty()) {
        // Positions run on across the join and every row is a product of its place.
        const std::string last = std::to_string(rows.size());
        // For RealPages, 30 + 60 gives a last row at place 90, titled "商品90" and linking to
        // "//item.jd.com/90.html".
        EXPECT_EQ(rows.back(), (ResultRow{static_cast<int>(rows.size()), "商品" + last,
                                          "//item.jd.com/" + last + ".html"}));
    }
}

// Per these cases the cap is 1000 products per marketplace page. One page over it empties the
// whole result, as 1001 + 30 → 0 shows, even when the other page is small.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProductCapTest,
    ::testing::Values(CapCase{"OnePageAtTheCap", kMaxProductsPerPage, -1, 1000},
                      CapCase{"OnePagePastTheCap", kMaxProductsPerPage + 1, -1, 0},
                      CapCase{"BothPagesAtTheCap", 1000, 1000, 2000},
                      CapCase{"FirstPagePastTheCap", 1001, 30, 0},
                      CapCase{"SecondPagePastTheCap", 30, 1001, 0},
                      CapCase{"PastTheCapOnlyTogether", 600, 600, 1200},
                      CapCase{"RealPages", 30, 60, 90}),
    [](const auto& info) { return info.param.name; });

TEST(ParseProducts, UserPageIsReadAsOneText) {
    // The first page ends inside a title: that title runs on into the second
    // page's text, as in the joined text, instead of being lost at the cut.
    const std::string whole = SearchResultPage({{"1", "first"}, {"2", "second"}});
    // "sec" is kept, so the second title is cut off mid-word and the third page's markup follows
    // straight after it.
    const std::string first = whole.substr(0, whole.rfind("second") + 3);
    const std::string second = SearchResultPage({{"3", "third"}, {"4", "fourth"}});
    web::RegexObject re;
    const auto rows = ParseProducts(re, UserPageText{first + second, first.size()});
    // Reading with the page boundary must give exactly the rows of reading the plain joined text.
    EXPECT_EQ(rows, ParseProducts(re, first + second));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], (ResultRow{1, "first", "//item.jd.com/1.html"}));
    EXPECT_EQ(rows[1].link, "//item.jd.com/2.html");
    // Only the prefix is checked, because what follows "sec" comes from the next page's markup.
    // rfind(x, 0) == 0 tests for a prefix.
    EXPECT_EQ(rows[1].title.rfind("sec", 0), 0u);
    EXPECT_EQ(rows[2], (ResultRow{3, "third", "//item.jd.com/3.html"}));
    EXPECT_EQ(rows[3], (ResultRow{4, "fourth", "//item.jd.com/4.html"}));
}

struct MatchCase {
    const char* name;
    ResultRow row;
    MatchKind kind;
    std::string condition;
    bool expected;
};

// A failing case names itself.
inline void PrintTo(const MatchCase& c, std::ostream* os) {
    *os << c.name;
}

class ProductMatchesTest : public ::testing::TestWithParam<MatchCase> {};

// The match is by substring only: a Sku match can sit inside a longer number, and letter case must
// agree.
TEST_P(ProductMatchesTest, IsACaseSensitiveSubstringTest) {
    const auto& c = GetParam();
    EXPECT_EQ(ProductMatches(c.row, c.kind, c.condition), c.expected);
}

// The SKU appears only in the link, so a Title match on the number fails while a Sku match on part
// of it succeeds.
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

struct ReadMatchCase {
    const char* name;
    std::string titleHtml;
    std::string condition;
    bool expected;
};

// A failing case names itself.
inline void PrintTo(const ReadMatchCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadTitleMatchesTest : public ::testing::TestWithParam<ReadMatchCase> {};

// The condition is what a seller copies from the product page in a browser.
TEST_P(ReadTitleMatchesTest, AsTheShopperReadsTheTitle) {
    const auto& c = GetParam();
    web::RegexObject re;
    const auto rows = ParseProducts(re, SearchResultPage({{"100012043978", c.titleHtml}}));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(ProductMatches(rows[0], MatchKind::Title, c.condition), c.expected) << rows[0].title;
}

// The condition must match the decoded, tag-free, space-collapsed title. An entity left as written
// no longer matches, and promo words are not searchable.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadTitleMatchesTest,
    ::testing::Values(
        ReadMatchCase{"DecodedAmpersand", "<em>磐石</em> 手机保护套 &amp; 透明壳", "保护套 & 透明",
                      true},
        ReadMatchCase{"ReferenceAsWrittenNoLonger", "<em>磐石</em> 手机保护套 &amp; 透明壳",
                      "保护套 &amp; 透明", false},
        ReadMatchCase{"QuotesAndNumericReferences", "&quot;新品&quot; &#x4e2d;性笔",
                      "\"新品\" 中性笔", true},
        ReadMatchCase{"AcrossALineBreak", "\n\t\t<em>小米 充电宝</em>\r\n 20000毫安\n",
                      "充电宝 20000毫安", true},
        ReadMatchCase{"AcrossAHighlight", "华为 <font class=\"skcolor_ljg\">手机</font>壳",
                      "华为 手机壳", true},
        ReadMatchCase{"PromoWordsAreNotTheTitle",
                      "<em>鹤岭 手机壳</em><i class=\"promo-words\">下单赠钢化膜</i>", "下单赠",
                      false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RowCells, PositionTitleLink) {
    // The position becomes its decimal text, followed by the title and the link unchanged.
    EXPECT_EQ(RowCells(kRow), (std::vector<std::string>{"1", kRow.title, kRow.link}));
}

TEST(ReplaceChain, AppliesPairsInTurnIgnoringCase) {
    EXPECT_EQ(ReplaceChain("a\tB\tc", {{"\t", ""}}), "aBc");
    // The pairs are applied in turn and without regard to case: "abAB" becomes "xx" and then "y".
    EXPECT_EQ(ReplaceChain("abAB", {{"ab", "x"}, {"xx", "y"}}), "y");
    // An empty search string leaves the text unchanged instead of inserting "z" everywhere.
    EXPECT_EQ(ReplaceChain("abc", {{"", "z"}}), "abc");
}

}  // namespace
}  // namespace velmora::ranking
