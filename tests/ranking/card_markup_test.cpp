// The card reading on small pages of our own in the shape of a result page
// built by script: cards carrying data-sku whose classes are hashed names,
// one markup feature per case.
#include "ranking/reading/card_markup.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "ranking/keyword/result_page.h"
#include "ranking/reading/page_reading.h"
#include "tests/ranking/markup_products.h"
#include "web/regex_object.h"

namespace velmora::ranking {

namespace {

// One card: its classes (hashed names) and what it holds.
std::string Card(const std::string& sku, const std::string& classes, const std::string& inner) {
    return "<div class=\"" + classes + "\" data-point-id=\"pt-" + sku + "\" data-sku=\"" + sku +
           "\">" + inner + "</div>\n";
}

// What a card usually holds: the image, the name with its title, the price
// and the shop, each under hashed class names of build `hash`.
std::string Inside(const std::string& sku, const std::string& title, const std::string& hash) {
    return "<a href=\"//item.jd.com/" + sku + ".html\" class=\"plugin_goodsImg_" + hash +
           "\"><img src=\"//img.example/" + sku + ".jpg\" alt=\"" + title + "\"></a>" +
           "<div class=\"plugin_goodsPrice_" + hash + "\"><i>¥</i>39.90</div>" +
           "<a href=\"//item.jd.com/" + sku + ".html\" title=\"" + title +
           "\"><span class=\"plugin_goodsName_" + hash + "\">" + title + "</span></a>" +
           "<a href=\"//mall.example/shop\" title=\"店铺\">店铺</a>";
}

std::string Plain(const std::string& sku, const std::string& title,
                  const std::string& hash = "3kx9a") {
    return Card(sku, "plugin_goodsCardWrapper_" + hash, Inside(sku, title, hash));
}

// The page's frame around its list, under hashed names of build `hash`.
std::string Page(const std::string& list, const std::string& hash = "3kx9a",
                 const std::string& after = "") {
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>手机壳 - 商品搜索</title>"
           "</head><body><div id=\"root\"><div class=\"plugin_searchPage_" +
           hash + "\"><div class=\"plugin_filter_" + hash +
           "\">品牌 价格</div>\n<div class=\"plugin_goodsContainer_" + hash + "\">\n" + list +
           "</div>\n" + after + "</div></div></body></html>";
}

// A recommendation box beside the list, its cards under names of their own.
std::string RecommendationBox() {
    return "<div class=\"plugin_recWrap_q81\"><div class=\"plugin_recHead_q81\">为你推荐</div>"
           "<div class=\"plugin_recRow_q81\">" +
           Plain("900000000301", "推荐 充电宝", "q81") +
           Plain("900000000302", "推荐 数据线", "q81") + "</div></div>\n";
}

struct CardCase {
    const char* name;
    std::string page;
    std::vector<MarkupProduct> expected;
};

// A failing case names itself.
inline void PrintTo(const CardCase& c, std::ostream* os) {
    *os << c.name;
}

class CardMarkup : public ::testing::TestWithParam<CardCase> {};

TEST_P(CardMarkup, ReadsWhatAShopperSees) {
    const LaterMarkupReading reading = ReadCardMarkup(GetParam().page);
    EXPECT_FALSE(reading.overCap);
    EXPECT_EQ(reading.products, GetParam().expected);
    int main = 0;
    for (const MarkupProduct& p : GetParam().expected) {
        main += p.side ? 0 : 1;
    }
    EXPECT_EQ(reading.mainCount, main);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CardMarkup,
    ::testing::Values(
        CardCase{"CardsOfOneBuild",
                 Page(Plain("100012043978", "华为 手机壳") + Plain("100008348542", "苹果 手机壳") +
                      Plain("100029875514", "鹤岭 手机壳")),
                 {Main("100012043978", "华为 手机壳"), Main("100008348542", "苹果 手机壳"),
                  Main("100029875514", "鹤岭 手机壳")}},
        // Another build hashes every name differently and wraps each card.
        CardCase{"CardsOfAnotherBuildEachInAWrapper",
                 Page("<div class=\"cell_Zq0\">" + Plain("100012043978", "华为 手机壳", "Zq0") +
                          "</div><div class=\"cell_Zq0\">" +
                          Plain("100008348542", "苹果 手机壳", "Zq0") + "</div>",
                      "Zq0"),
                 {Main("100012043978", "华为 手机壳"), Main("100008348542", "苹果 手机壳")}},
        CardCase{"AdByItsLabel",
                 Page(Plain("11", "商品 一") +
                      Card("12", "plugin_goodsCardWrapper_3kx9a",
                           Inside("12", "商品 二", "3kx9a") +
                               "<span class=\"plugin_tag_3kx9a\"> 广告 </span>") +
                      Plain("13", "广告牌 展示架")),
                 {Main("11", "商品 一"), Main("12", "商品 二", true), Main("13", "广告牌 展示架")}},
        CardCase{"AdByItsClass",
                 Page(Plain("11", "商品 一") +
                      Card("12", "plugin_goodsCardWrapper_3kx9a plugin_goods_ad_7fq",
                           Inside("12", "商品 二", "3kx9a"))),
                 {Main("11", "商品 一"), Main("12", "商品 二", true)}},
        CardCase{"RecommendationBoxAfterTheList",
                 Page(Plain("11", "商品 一") + Plain("12", "商品 二") + Plain("13", "商品 三"),
                      "3kx9a", RecommendationBox()),
                 {Main("11", "商品 一"), Main("12", "商品 二"), Main("13", "商品 三"),
                  Side("900000000301", "推荐 充电宝"), Side("900000000302", "推荐 数据线")}},
        // Nothing found: the box beside the notice is all the page shows, and
        // it is no result, however many cards it holds.
        CardCase{"NothingFoundWithOnlyARecommendationBox",
                 Page("<div class=\"plugin_noResult_3kx9a\"><span>抱歉，没有找到相关的商品</span>"
                      "</div>",
                      "3kx9a", RecommendationBox()),
                 {Side("900000000301", "推荐 充电宝"), Side("900000000302", "推荐 数据线")}},
        // A title may say it; only the page's own notice counts.
        CardCase{"ATitleSayingNothingFoundIsNoNotice",
                 Page(Plain("11", "没有找到相关 同款") + Plain("12", "商品 二")),
                 {Main("11", "没有找到相关 同款"), Main("12", "商品 二")}},
        CardCase{"RecommendationBoxInsideTheListFrame",
                 Page(RecommendationBox() + Plain("11", "商品 一") + Plain("12", "商品 二") +
                      Plain("13", "商品 三")),
                 {Side("900000000301", "推荐 充电宝"), Side("900000000302", "推荐 数据线"),
                  Main("11", "商品 一"), Main("12", "商品 二"), Main("13", "商品 三")}},
        CardCase{
            "TitleOnlyInTheImagesAlt",
            Page(Card("21", "c_a1", "<img src=\"x.jpg\" alt=\" 小米 &amp; 充电宝 \">") +
                 Card("22", "c_a1", "<img src=\"y.jpg\" alt=\"\"><img alt=\"罗马仕 充电宝\">")),
            {Main("21", "小米 & 充电宝"), Main("22", "罗马仕 充电宝")}},
        CardCase{"TitleInAnElementWhoseClassHoldsTitle",
                 Page(Card("31", "c_b2",
                           "<img src=\"x.jpg\"><div class=\"goodsTitle_b2\"><span>华为</span>\n"
                           "<em>手机壳</em></div><div class=\"sub_title_b2\">副标题</div>") +
                      Card("32", "c_b2", "<p class=\"x_Title_b2\">苹果<br>手机壳</p>")),
                 {Main("31", "华为 手机壳"), Main("32", "苹果 手机壳")}},
        CardCase{"LongestTitleAttributeWins",
                 Page(Card("41", "c_c3",
                           "<a title=\"店铺名称\" href=\"//mall.example/\">店</a>"
                           "<img alt=\"短\"><a title=\"完整的 商品 标题 128G\">名</a>"
                           "<span title=\"标题\">x</span>") +
                      Card("42", "c_c3", "<a title=\"商品二 全名\"></a>")),
                 {Main("41", "完整的 商品 标题 128G"), Main("42", "商品二 全名")}},
        // The name only in the image, beside a shop link with a title of its own.
        CardCase{
            "AltLongerThanAShopLinksTitle",
            Page(Card("43", "c_c3",
                      "<img alt=\"罗马仕 充电宝 20000毫安\"><a title=\"罗马仕旗舰店\">店</a>") +
                 Card("44", "c_c3", "<a title=\"店铺\">店</a><img alt=\"商品\">")),
            {Main("43", "罗马仕 充电宝 20000毫安"), Main("44", "店铺")}},
        CardCase{
            "ReferencesAndSpacesInATitleAttribute",
            Page(Card("51", "c_d4",
                      "<a title=\"保护套 &amp; 透明&#x58F3;\t\n  新款&nbsp;&lt;A5&gt;\">x</a>") +
                 Card("52", "c_d4", "<a title='单引号 &quot;标题&quot;'>y</a>")),
            {Main("51", "保护套 & 透明壳 新款 <A5>"), Main("52", "单引号 \"标题\"")}},
        // A colour choice inside a card carries its own SKU: the card is one product.
        CardCase{"CardInsideACardCountsOnce",
                 Page(Card("61", "c_e5",
                           "<a title=\"外层 商品\">x</a><ul><li data-sku=\"62\">红</li>"
                           "<li data-sku=\"63\">蓝</li></ul>") +
                      Card("64", "c_e5", "<a title=\"另一个 商品\">y</a>")),
                 {Main("61", "外层 商品"), Main("64", "另一个 商品")}},
        CardCase{"PlaceholderWithoutSkuOrTitleIsNoProduct",
                 Page(Card("", "c_f6", "<div class=\"skeleton_f6\"></div>") +
                      Card("71", "c_f6", "<a title=\"商品 七一\">x</a>")),
                 {Main("71", "商品 七一")}},
        CardCase{"ScriptTextIsNoAdLabel",
                 Page(Card("81", "c_g7", "<a title=\"商品 八一\">x</a><script>\n广告\n</script>") +
                      Card("82", "c_g7", "<a title=\"商品 八二\">y</a>")),
                 {Main("81", "商品 八一"), Main("82", "商品 八二")}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CardMarkupLimits, PastTheCapNothingIsRanked) {
    std::string cards;
    for (int i = 1; i <= kMaxProductsPerPage; ++i) {
        cards += "<div data-sku=\"" + std::to_string(i) + "\" title=\"p\"></div>";
    }
    const LaterMarkupReading atCap = ReadCardMarkup(Page(cards));
    EXPECT_FALSE(atCap.overCap);
    EXPECT_EQ(atCap.mainCount, kMaxProductsPerPage);
    const LaterMarkupReading past =
        ReadCardMarkup(Page(cards + "<div data-sku=\"0\" title=\"p\"></div>"));
    EXPECT_TRUE(past.overCap);
    EXPECT_TRUE(past.products.empty());
}

TEST(CardMarkupLimits, DeepUnclosedMarkupReadsInOnePass) {
    // Every card left open and a closing tag for nothing open after each:
    // the walk stays linear, and the first card holds all the others.
    std::string page;
    for (int i = 1; i <= 20000; ++i) {
        page += "<div data-sku=\"" + std::to_string(i) + "\" title=\"t\"><span></b>";
    }
    const LaterMarkupReading reading = ReadCardMarkup(page);
    ASSERT_EQ(reading.products.size(), 1u);
    EXPECT_EQ(reading.products[0].sku, "1");
}

// The fetched page, the window's rows and a saved copy read it the same way.
TEST(CardPageReading, EveryReaderRanksTheListAndNotTheBox) {
    const std::string page = Page(
        Plain("100012043978", "华为 手机壳") +
            Card("100008348542", "w_1 goods_ad_1", Inside("100008348542", "苹果 手机壳", "1")) +
            Plain("100029875514", "鹤岭 手机壳"),
        "3kx9a", RecommendationBox());
    web::RegexObject re;
    const ProductReading window = ReadUserPageProducts(re, {page, page.size()});
    ASSERT_FALSE(window.overCap);
    ASSERT_EQ(window.rows.size(), 3u);
    EXPECT_EQ(window.rows[0].position, 1);
    EXPECT_EQ(window.rows[0].sku, "100012043978");
    EXPECT_EQ(window.rows[0].title, "华为 手机壳");
    EXPECT_FALSE(window.rows[0].ad);
    EXPECT_EQ(window.rows[1].position, 2);
    EXPECT_EQ(window.rows[1].sku, "100008348542");
    EXPECT_TRUE(window.rows[1].ad);
    EXPECT_EQ(window.rows[1].link, ItemAddress("100008348542"));

    const ProductReading list = ReadCategoryPageProducts(re, page);
    ASSERT_EQ(list.rows.size(), 3u);
    EXPECT_EQ(list.rows[1].sku, "100008348542");

    const SavedPageReading saved = ReadSavedPage(re, page);
    EXPECT_EQ(saved.kind, PageKind::Products);
    EXPECT_EQ(saved.products, ReadCardMarkup(page).products);
    ASSERT_EQ(saved.products.size(), 5u);
    EXPECT_FALSE(saved.products[2].side);
    EXPECT_TRUE(saved.products[3].side);
    EXPECT_TRUE(saved.products[4].side);
}

// Two halves of a user page, each a page of cards: positions run on.
TEST(CardPageReading, TheSecondHalfRunsOnFromTheFirst) {
    const std::string first = Page(Plain("11", "商品 之一") + Plain("12", "商品 之二"));
    const std::string second = Page(Plain("13", "商品 之三") + Plain("14", "商品 之四"), "b7");
    web::RegexObject re;
    const ProductReading reading = ReadUserPageProducts(re, {first + second, first.size()});
    ASSERT_EQ(reading.rows.size(), 4u);
    EXPECT_EQ(reading.rows[2].position, 3);
    EXPECT_EQ(reading.rows[2].sku, "13");
    EXPECT_EQ(reading.rows[3].title, "商品 之四");
}

// The shell of a page built by script before its list came: no product, and
// its kind named as before.
TEST(CardPageReading, AShellWithoutCardsKeepsItsKind) {
    const std::string shell =
        "<!DOCTYPE html><html><head><title>手机壳 - 商品搜索</title></head><body>"
        "<noscript>You need to enable JavaScript to run this app.</noscript>"
        "<div id=\"root\"></div><script src=\"/static/js/main.js\"></script></body></html>";
    web::RegexObject re;
    const SavedPageReading saved = ReadSavedPage(re, shell);
    EXPECT_EQ(saved.kind, PageKind::ScriptShell);
    EXPECT_TRUE(saved.products.empty());
    EXPECT_TRUE(ReadUserPageProducts(re, {shell, shell.size()}).rows.empty());
}

}  // namespace
}  // namespace velmora::ranking
