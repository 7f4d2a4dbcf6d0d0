// The two readings together, as the engine and velmora-check read use them.
#include "ranking/reading/page_reading.h"

#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <vector>

#include "marketplace_double/fake_pages.h"
#include "marketplace_double/gbk.h"

namespace velmora::ranking {
namespace {

using testing::FakeProduct;

// Builds count fake products numbered from first, each with SKU 100000+i and a title whose <font>
// markup the readers must strip, giving 商品 i. Product i is an ad when i is in adPlaces: WithAds(3,
// {5}, 4) gives SKUs 100004 to 100006 with only 100005 an ad.
std::vector<FakeProduct> WithAds(int count, std::initializer_list<int> adPlaces, int first = 1) {
    std::vector<FakeProduct> products;
    for (int i = first; i < first + count; ++i) {
        FakeProduct product{std::to_string(100000 + i),
                            "<font class=\"skcolor_ljg\">商品</font> " + std::to_string(i)};
        for (const int place : adPlaces) {
            product.ad = product.ad || place == i;
        }
        products.push_back(product);
    }
    return products;
}

// The 1-based positions of the ad rows, in row order.
std::vector<int> AdPositions(const std::vector<ResultRow>& rows) {
    std::vector<int> positions;
    for (const ResultRow& row : rows) {
        if (row.ad) {
            positions.push_back(row.position);
        }
    }
    return positions;
}

// Two later-markup pages are joined and passed with first.size(), the first page's length within
// the joined text. Positions run on across the join from 1 to 6, so the ad at place 5 is the
// second page's second item. Titles lose their <font> tags, and links are item addresses.
TEST(UserPageReading, TheLaterMarkupIsReadWhereThePatternFindsNothingPositionsRunningOn) {
    const std::string first = testing::LaterMarkupPage(WithAds(3, {1}));
    const std::string second = testing::LaterMarkupPage(WithAds(3, {5}, 4));
    web::RegexObject re;
    const ProductReading reading = ReadUserPageProducts(re, {first + second, first.size()});
    ASSERT_FALSE(reading.overCap);
    ASSERT_EQ(reading.rows.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        const ResultRow& row = reading.rows[static_cast<std::size_t>(i)];
        EXPECT_EQ(row.position, i + 1);
        EXPECT_EQ(row.sku, std::to_string(100001 + i));
        EXPECT_EQ(row.link, "//item.jd.com/" + row.sku + ".html");
        EXPECT_EQ(row.title, "商品 " + std::to_string(i + 1));
    }
    EXPECT_EQ(AdPositions(reading.rows), (std::vector<int>{1, 5}));
}

// A page both readings read: the pattern's rows, with the later reading's ad marks.
std::string BothMarkups(const std::vector<FakeProduct>& patternProducts,
                        const std::vector<FakeProduct>& laterProducts) {
    // Starts from the fake search page, which the pattern reads, and adds an ad flag right after
    // the opening <li> of each laterProducts item marked ad. An item not found as written is left
    // unflagged.
    std::string page = testing::SearchResultPage(patternProducts);
    // The fake page's items already carry data-sku; the ad flags come from an inserted flag.
    for (const FakeProduct& product : laterProducts) {
        if (product.ad) {
            const std::string item = "<li data-sku=\"" + product.sku + "\" class=\"gl-item\">";
            const auto at = page.find(item);
            if (at != std::string::npos) {
                page.insert(at + item.size(), "<span class=\"p-promo-flag\">广告</span>");
            }
        }
    }
    return page;
}

// Rows keep the pattern's titles and links. Since every pattern SKU matches its item's data-sku,
// the later reading's ad marks at 2 and 4 carry over.
TEST(UserPageReading, PatternRowsStandAndTakeAdMarksWhenTheSkusAgree) {
    const std::vector<FakeProduct> products = WithAds(4, {2, 4});
    const std::string page = BothMarkups(products, products);
    web::RegexObject re;
    const ProductReading reading = ReadUserPageProducts(re, {page, page.size()});
    const std::vector<ResultRow> pattern = ParseProducts(re, page);
    ASSERT_EQ(reading.rows.size(), pattern.size());
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        EXPECT_EQ(reading.rows[i].title, pattern[i].title);
        EXPECT_EQ(reading.rows[i].link, pattern[i].link);
        EXPECT_EQ(reading.rows[i].sku, products[i].sku);
    }
    EXPECT_EQ(AdPositions(reading.rows), (std::vector<int>{2, 4}));
}

// One disagreeing SKU withholds ad marks from every row. Product 1 is an ad whose SKUs agree, yet
// no row is marked, and row 2 keeps the SKU 999 the pattern took from its link.
TEST(UserPageReading, PatternRowsTakeNoAdMarksWhenTheLaterReadingDisagrees) {
    std::vector<FakeProduct> products = WithAds(3, {1});
    // The pattern's second link names another SKU than its item.
    products[1].link = "//item.jd.com/999.html";
    const std::string page = BothMarkups(products, products);
    web::RegexObject re;
    const ProductReading reading = ReadUserPageProducts(re, {page, page.size()});
    ASSERT_EQ(reading.rows.size(), 3u);
    EXPECT_TRUE(AdPositions(reading.rows).empty());
    EXPECT_EQ(reading.rows[1].sku, "999");
}

// many holds kMaxProductsPerPage + 1 products, since i runs from 0 to the cap inclusive. The
// second page alone is over the cap, and the joined reading gives no rows, dropping the first
// page's two as well.
TEST(UserPageReading, EitherHalfPastTheCapIsAPageWithoutProducts) {
    std::vector<FakeProduct> many;
    for (int i = 0; i <= kMaxProductsPerPage; ++i) {
        many.push_back({std::to_string(i + 1), "x"});
    }
    const std::string first = testing::LaterMarkupPage(WithAds(2, {}));
    const std::string second = testing::LaterMarkupPage(many);
    web::RegexObject re;
    const ProductReading reading = ReadUserPageProducts(re, {first + second, first.size()});
    EXPECT_TRUE(reading.overCap);
    EXPECT_TRUE(reading.rows.empty());
}

// The unchanged fake category page is read by the pattern. Replacing its 15-character list-h
// attribute with gl-warp hides the list from the pattern, and the later reading still gives the
// same three rows. find must succeed here, or replace throws std::out_of_range.
TEST(CategoryPageReading, SideBoxesAreNotRankedInEitherReading) {
    web::RegexObject re;
    const std::vector<FakeProduct> products = WithAds(3, {});
    const ProductReading pattern =
        ReadCategoryPageProducts(re, testing::CategoryListPage(products));
    ASSERT_EQ(pattern.rows.size(), 3u);
    EXPECT_EQ(pattern.rows[0].sku, products[0].sku);
    // Without the list section's markers only the later reading finds the list.
    std::string page = testing::CategoryListPage(products);
    page.replace(page.find(" class=\"list-h\""), 15, " class=\"gl-warp\"");
    const ProductReading later = ReadCategoryPageProducts(re, page);
    ASSERT_EQ(later.rows.size(), 3u);
    EXPECT_EQ(later.rows[2].sku, products[2].sku);
}

// A saved later-markup page lists everything in page order: the fake page's side products first,
// then the two listed products, the second marked as an ad. A sign-in page is named as such and
// gives no products.
TEST(SavedPageReading, ListsSideProductsAndNamesTheKind) {
    web::RegexObject re;
    const SavedPageReading reading = ReadSavedPage(re, testing::LaterMarkupPage(WithAds(2, {2})));
    EXPECT_EQ(reading.kind, PageKind::Products);
    ASSERT_EQ(reading.products.size(), 4u);
    EXPECT_TRUE(reading.products[0].side);
    EXPECT_EQ(reading.products[0].sku, testing::LaterMarkupSideProducts()[0].sku);
    EXPECT_EQ(reading.products[1].title, "热卖推荐 数据线 & 充电头");
    EXPECT_FALSE(reading.products[2].side);
    EXPECT_TRUE(reading.products[3].ad);
    EXPECT_EQ(reading.products[3].title, "商品 2");

    EXPECT_EQ(ReadSavedPage(re, testing::SignInPage()).kind, PageKind::SignIn);
    EXPECT_TRUE(ReadSavedPage(re, testing::SignInPage()).products.empty());
}

// There are no items and no data-sku here. The SKU comes from an item link (77), and a link to
// another host leaves it empty without making the product an ad. The tab inside the title is
// expected to vanish, not to become a space.
TEST(SavedPageReading, APageInTheOldMarkupOnlyTakesSkusFromTheLinks) {
    const std::string page =
        "<div class=\"p-name\"><a href=\"//item.jd.com/77.html\">旧\t标题</a></div>"
        "<div class=\"p-name\"><a href=\"//ccc-x.jd.com/x\">广告位</a></div>";
    web::RegexObject re;
    const SavedPageReading reading = ReadSavedPage(re, page);
    EXPECT_EQ(reading.kind, PageKind::Products);
    ASSERT_EQ(reading.products.size(), 2u);
    EXPECT_EQ(reading.products[0].sku, "77");
    EXPECT_EQ(reading.products[0].title, "旧标题");
    EXPECT_EQ(reading.products[1].sku, "");
    EXPECT_FALSE(reading.products[1].ad);
}

struct SameTitleCase {
    const char* name;
    std::string titleHtml;
    std::string expected;
};

// A failing case names itself.
inline void PrintTo(const SameTitleCase& c, std::ostream* os) {
    *os << c.name;
}

class SameTitleTest : public ::testing::TestWithParam<SameTitleCase> {};

// A page both readings read (the product pattern's name block inside an item
// carrying data-sku): the window's rows, the later reading and a saved page's
// reading all give the one title.
TEST_P(SameTitleTest, EveryReadingGivesTheSameTitle) {
    // One product with a long SKU on the fake search page. The user-page reading and the
    // saved-page reading must agree on its title, with the saved reading's side products left
    // aside.
    const auto& c = GetParam();
    const std::string page = testing::SearchResultPage({{"100029875514", c.titleHtml}});
    web::RegexObject re;
    const ProductReading window = ReadUserPageProducts(re, {page, page.size()});
    ASSERT_EQ(window.rows.size(), 1u);
    EXPECT_EQ(window.rows[0].title, c.expected);
    const SavedPageReading saved = ReadSavedPage(re, page);
    std::vector<std::string> ranked;
    for (const MarkupProduct& product : saved.products) {
        if (!product.side) {
            ranked.push_back(product.title);
        }
    }
    EXPECT_EQ(ranked, std::vector<std::string>{c.expected});
}

// When only the brand is in the <em>, the link's remaining text joins it. Leading newlines and
// tabs are trimmed, <font> is removed without adding a space (手机壳军工级 stays joined) and promo words
// are dropped. A badge span before the name is dropped, entities are decoded, and a lone tab
// between characters disappears.
INSTANTIATE_TEST_SUITE_P(
    Cases, SameTitleTest,
    ::testing::Values(
        SameTitleCase{"BrandOnlyEmWithPromoWords",
                      "\n\t\t<em>鹤岭</em> 适用华为Mate60 Pro <font "
                      "class=\"skcolor_ljg\">手机壳</font>军工级防摔 气囊四角\n\t\t"
                      "<i class=\"promo-words\" id=\"J_AD_100029875514\">下单赠钢化膜</i>\n",
                      "鹤岭 适用华为Mate60 Pro 手机壳军工级防摔 气囊四角"},
        SameTitleCase{"WholeNameInTheEm", "<em>华为 <font>手机壳</font> 透明</em>",
                      "华为 手机壳 透明"},
        SameTitleCase{"NoEm", "保护套 &amp; 透明\t壳", "保护套 & 透明壳"},
        SameTitleCase{"BadgeBeforeTheName",
                      "<span class=\"p-tag\">自营</span>\t\n<em>得力 &lt;A5&gt; 笔记本</em>",
                      "得力 <A5> 笔记本"}),
    [](const auto& info) { return std::string(info.param.name); });

struct EncodingCase {
    const char* name;
    std::string bytes;
};

// A failing case names itself.
inline void PrintTo(const EncodingCase& c, std::ostream* os) {
    *os << c.name;
}

class SavedPageEncoding : public ::testing::TestWithParam<EncodingCase> {};

// SavedPageText must turn each of these byte forms into UTF-8 holding both the title and the body
// text; the text is printed on failure.
TEST_P(SavedPageEncoding, BecomesUtf8) {
    const std::string text = SavedPageText(GetParam().bytes);
    EXPECT_NE(text.find("<title>京东-欢迎登录</title>"), std::string::npos) << text;
    EXPECT_NE(text.find("手机壳"), std::string::npos) << text;
}

const std::string kPage =
    "<html><head>{meta}<title>京东-欢迎登录</title></head><body>手机壳</body>";

// Replaces the 6-character {meta} placeholder; with an empty meta the head declares no charset.
std::string WithMeta(const std::string& meta) {
    std::string page = kPage;
    page.replace(page.find("{meta}"), 6, meta);
    return page;
}

// Covers UTF-8 with or without a declaration or byte-order mark, and GBK declared by meta charset,
// by a gb2312 Content-Type, or not at all. An undeclared GBK page has to be recognised from its
// bytes alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, SavedPageEncoding,
    ::testing::Values(
        EncodingCase{"Utf8Declared", WithMeta("<meta charset=\"utf-8\">")},
        EncodingCase{"Utf8Undeclared", WithMeta("")},
        EncodingCase{"Utf8WithByteOrderMark", "\xEF\xBB\xBF" + WithMeta("")},
        EncodingCase{"GbkDeclared", testing::Utf8ToGbk(WithMeta("<meta charset=\"GBK\"/>"))},
        EncodingCase{"Gb2312InContentType",
                     testing::Utf8ToGbk(WithMeta("<meta http-equiv=\"Content-Type\" "
                                                 "content=\"text/html; charset=gb2312\">"))},
        EncodingCase{"GbkUndeclared", testing::Utf8ToGbk(WithMeta(""))}),
    [](const auto& info) { return std::string(info.param.name); });

// The undeclared GBK bytes go through SavedPageText before ReadSavedPage reads them. products[2]
// is the one listed product, after the two entries the fake page puts ahead of its list.
TEST(SavedPageReading, AGbkPageWithoutDeclaredCharsetReadsItsProducts) {
    const std::string page = testing::Utf8ToGbk(
        testing::LaterMarkupPage({{"123", "华为 <font>手机壳</font>"}}, {.metaCharset = ""}));
    web::RegexObject re;
    const SavedPageReading reading = ReadSavedPage(re, SavedPageText(page));
    EXPECT_EQ(reading.kind, PageKind::Products);
    ASSERT_EQ(reading.products.size(), 3u);
    EXPECT_EQ(reading.products[2].title, "华为 手机壳");
}

}  // namespace
}  // namespace velmora::ranking
