// The later markup's reading on small pages of our own, one markup feature or
// one kind of broken input per case.
#include "ranking/reading/later_markup.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "ranking/keyword/result_page.h"
#include "tests/ranking/markup_products.h"

namespace velmora::ranking {

namespace {

// One search-template item: <li data-sku> with a name block of `nameClass`.
std::string Item(const std::string& sku, const std::string& emHtml,
                 const std::string& nameClass = "p-name p-name-type-2",
                 const std::string& extra = "") {
    // Each item puts the price block, with its own <em>, ahead of the name block, and gives the
    // link a title attribute that differs from the name. A case passes only if the title comes
    // from the name block's <em>, not from the item's first <em> or from the link's title. The
    // promo-words <i> always follows that <em>.
    return "<li data-sku=\"" + sku + "\" class=\"gl-item\">\n<div class=\"gl-i-wrap\">\n" +
           "<div class=\"p-price\"><strong><em>￥</em><i>9.90</i></strong></div>\n" +
           "<div class=\"" + nameClass + "\">\n<a target=\"_blank\" title=\"ignored\" " +
           "href=\"//item.jd.com/" + sku + ".html\">\n<em>" + emHtml +
           "</em>\n<i class=\"promo-words\">促销语</i>\n</a>\n</div>\n" + extra + "</div>\n</li>\n";
}

// Most cases wrap their items in this list, but several cases pass bare <li> items and still
// expect them read, so the wrapper is not what makes an item a product.
std::string List(const std::string& items) {
    return "<div id=\"J_goodsList\"><ul class=\"gl-warp clearfix\">\n" + items + "</ul></div>\n";
}

// The lambda at the end of the instantiation turns name into the test's name, so it must be unique
// and hold only letters, digits and underscores. expected lists main and side products together,
// in page order.
struct MarkupCase {
    const char* name;
    std::string page;
    std::vector<MarkupProduct> expected;
};

// A failing case names itself.
inline void PrintTo(const MarkupCase& c, std::ostream* os) {
    *os << c.name;
}

class LaterMarkup : public ::testing::TestWithParam<MarkupCase> {};

// Every case checks three things: the reading is not over the cap, its products equal expected
// element by element and in order, and mainCount equals the number of expected products that are
// not side ones.
TEST_P(LaterMarkup, ReadsWhatAShopperSees) {
    const LaterMarkupReading reading = ReadLaterMarkup(GetParam().page);
    EXPECT_FALSE(reading.overCap);
    EXPECT_EQ(reading.products, GetParam().expected);
    // mainCount is derived from the table rather than stored in it: ads count as main and side
    // products don't. HotSalesBoxIsListedBesideButNotRanked has 2 side and 1 main, so 1;
    // AdsKeepTheirPlace has 3, the ad included.
    int main = 0;
    for (const MarkupProduct& p : GetParam().expected) {
        main += p.side ? 0 : 1;
    }
    EXPECT_EQ(reading.mainCount, main);
}

// No item here carries data-sku, yet the expected side products have SKUs 501 and 502, so those
// come from the item links. The names sit directly in the links with no <em>, and the empty <font>
// after 热卖 A adds nothing to that title.
const std::string kHotSales =
    "<div id=\"J_promHotsaleWrap_46\" class=\"hot-sales\"><div class=\"hd\">热卖推荐</div>"
    "<div class=\"mc\"><dl><dd><div class=\"p-name\"><a href=\"//item.jd.com/501.html\">热卖 "
    "A<font color=\"#ff6600\"></font></a></div></dd></dl>"
    "<dl><dd><div class=\"p-name\"><a href=\"//item.jd.com/502.html\">热卖 B</a></div></dd></dl>"
    "</div></div>\n";

// A list page item of 2017: the SKU on the inner j-sku-item, the name block exactly p-name.
const std::string kListItem =
    "<li class=\"gl-item\">\n<div class=\"gl-i-wrap j-sku-item\" data-sku=\"2868437\">\n"
    "<div class=\"p-scroll\"><ul class=\"ps-main\"><li class=\"ps-item\"><a title=\"金\">"
    "<img data-sku=\"2868438\" src=\"x.jpg\"></a></li></ul></div>\n"
    "<div class=\"p-name\">\n<a target=\"_blank\" title=\"\" href=\"//item.jd.com/2868437.html\">\n"
    "<em>三星 Galaxy C5</em>\n<i class=\"promo-words\"></i>\n</a>\n</div>\n"
    "<div class=\"p-focus\"><a class=\"J_focus\" data-sku=\"2868437\">关注</a></div>\n</div>\n"
    "</li>\n";

// An item with colour tabs: one j-sku-item per colour, only the selected one shown.
const std::string kTabbedItem =
    "<li class=\"gl-item\">\n<div class=\"gl-i-wrap\"><div class=\"gl-i-tab\">"
    "<div class=\"gl-i-tab-content\">\n"
    "<div class=\"tab-content-item j-sku-item\" data-sku=\"701\" style=\"display: none\">"
    "<div class=\"p-name\"><a href=\"//item.jd.com/701.html\"><em>手机壳 "
    "黑色</em></a></div></div>\n"
    "<div class=\"tab-content-item tab-cnt-i-selected j-sku-item\" data-sku=\"702\">"
    "<div class=\"p-name\"><a href=\"//item.jd.com/702.html\"><em>手机壳 "
    "白色</em></a></div></div>\n"
    "<div class=\"tab-content-item j-sku-item\" data-sku=\"703\" style=\"display:none\">"
    "<div class=\"p-name\"><a href=\"//item.jd.com/703.html\"><em>手机壳 "
    "红色</em></a></div></div>\n"
    "</div><div class=\"gl-i-tab-trigger\"><a data-sku=\"701\">黑</a><a data-sku=\"702\">白</a>"
    "</div></div></div>\n</li>\n";

// The link is an ad-click address, not an item page. The expected product's link is the item
// address built from data-sku, and ad is true because of the p-promo-flag span after the name
// block. Placed between items 1 and 3, it must stay second.
const std::string kAdItem =
    "<li data-sku=\"13282965019\" class=\"gl-item\"><div class=\"gl-i-wrap\">"
    "<div class=\"p-name p-name-type-2\"><a target=\"_blank\" title=\"x\" "
    "href=\"https://ccc-x.jd.com/dsp/nc?ext=aHR0cHM6Ly9p&amp;log=2TLw\" "
    "onclick=\"searchlog(1,13282965019,8,1,'','adwClk=1')\"><em>联想 内存条</em></a></div>"
    "<span class=\"p-promo-flag\">广告</span></div></li>\n";

// Expected products are built with Main and Side, which give every product that has a SKU its item
// address as link.
INSTANTIATE_TEST_SUITE_P(
    Cases, LaterMarkup,
    ::testing::Values(
        MarkupCase{"SkuOnTheItemAndTitleFromEm",
                   List(Item("4071422", "金士顿 DDR4 8G") + Item("1031411", "金士顿 DDR3 4GB")),
                   {Main("4071422", "金士顿 DDR4 8G"), Main("1031411", "金士顿 DDR3 4GB")}},
        MarkupCase{"SkuOnTheInnerSkuItemOfAListPage",
                   List(kListItem),
                   {Main("2868437", "三星 Galaxy C5")}},
        MarkupCase{"NameBlockWithAnyFurtherClassTokens",
                   List(Item("1", "甲", "p-name p-name-type-3") + Item("2", "乙", "p-name") +
                        Item("3", "丙", "p-name  bold")),
                   {Main("1", "甲"), Main("2", "乙"), Main("3", "丙")}},
        MarkupCase{"TagsStrippedEntitiesDecodedWhitespaceCollapsed",
                   List(Item("5",
                             "<img class=\"p-tag3\" src=\"t.png\" />\n  联想（Lenovo） "
                             "<font class=\"skcolor_ljg\">笔记本</font>&amp;电脑 \t\n "
                             "&lt;i5&gt;&nbsp;&#38;&#x4E2D;  ")),
                   {Main("5", "联想（Lenovo） 笔记本&电脑 <i5> &中")}},
        MarkupCase{"BadgesAreNotPartOfTheTitle",
                   List(Item("6",
                             "<span class=\"p-tag\" style=\"background-color:#ff9943;\">爱心东东"
                             "</span>三星 内存条") +
                        "<li data-sku=\"7\" class=\"gl-item\"><div class=\"p-name "
                        "p-name-type-3\"><span class=\"p-tag\">自营</span><a "
                        "href=\"//item.jd.com/7.html\"><em>李宁 跑鞋</em></a><span "
                        "class=\"p-attribute\"><span class=\"attr\">系带</span></span></div></li>"),
                   {Main("6", "三星 内存条"), Main("7", "李宁 跑鞋")}},
        // Older pages put only the brand in the <em>; the rest of the link is the name too.
        MarkupCase{"BrandOnlyEmAndTheNameBesideIt",
                   "<li data-sku=\"16\" class=\"gl-item\"><div class=\"p-name\"><a "
                   "href=\"//item.jd.com/16.html\">\n\t\t<em>鹤岭</em> 适用华为Mate60 "
                   "<font class=\"skcolor_ljg\">手机壳</font>\n\t\t<i class=\"promo-words\">"
                   "下单赠钢化膜</i>\n</a></div></li>",
                   {Main("16", "鹤岭 适用华为Mate60 手机壳")}},
        MarkupCase{"PromoWordsAreNotPartOfTheTitle",
                   "<li data-sku=\"8\" class=\"gl-item\"><div class=\"p-name\"><a "
                   "href=\"//item.jd.com/8.html\">正大 鸡块<i class=\"promo-words\">限时 "
                   "特惠</i></a></div></li>",
                   {Main("8", "正大 鸡块")}},
        MarkupCase{"HiddenColourTabsAreNotProducts",
                   List(kTabbedItem + Item("704", "下一款")),
                   {Main("702", "手机壳 白色"), Main("704", "下一款")}},
        MarkupCase{"HotSalesBoxIsListedBesideButNotRanked",
                   kHotSales + List(Item("9", "榜上")),
                   {Side("501", "热卖 A"), Side("502", "热卖 B"), Main("9", "榜上")}},
        MarkupCase{"RecommendationItemsAfterTheListAreSideProducts",
                   List(Item("10", "榜上")) +
                       "<div id=\"J_recommendGoods\" class=\"m-aside\"><ul>" + Item("11", "推荐") +
                       "</ul></div>" + Item("12", "榜上 二"),
                   {Main("10", "榜上"), Side("11", "推荐"), Main("12", "榜上 二")}},
        MarkupCase{"AdsKeepTheirPlaceAndTheirLinkIsTheItemAddress",
                   List(Item("1", "一") + kAdItem + Item("3", "三")),
                   {Main("1", "一"), Main("13282965019", "联想 内存条", true), Main("3", "三")}},
        MarkupCase{"ItemsInScriptTemplatesAreNoProducts",
                   "<script>var t = '<li data-sku=\"{sku}\" class=\"gl-item\"><div "
                   "class=\"p-name\"><a href=\"x\"><em>{name}</em></a></div></li>';</script>\n" +
                       List(Item("13", "真的")) + "<!-- " + Item("14", "注释里") + " -->",
                   {Main("13", "真的")}},
        MarkupCase{"CapitalTagsAndSingleQuotes",
                   "<LI DATA-SKU='15' CLASS='gl-item'><DIV CLASS='P-NAME'><A "
                   "HREF='//item.jd.com/15.html' onclick='a>b'><EM>大写</EM></A></DIV></LI>",
                   {Main("15", "大写")}},
        // Bad input: each gives a list a person would agree with.
        MarkupCase{"HalfAListThenGarbage",
                   List(Item("21", "完整 一") + Item("22", "完整 二")) +
                       "<li data-sku=\"23\" class=\"gl-item\"><div class=\"p-name\"><a "
                       "href=\"//item.jd.com/23.html\"><em>断在这里</em>\x01\xfe\xff<<\"'=<"
                       "\x02garbage<li class=\"gl-item\" data-sku=\"24\"><<<",
                   {Main("21", "完整 一"), Main("22", "完整 二"), Main("23", "断在这里")}},
        MarkupCase{"EmHoldingOnlyTags",
                   List(Item("31", "<img src=\"a.png\"/><font class=\"x\"></font> <br>")),
                   {Main("31", "")}},
        MarkupCase{"SkuThatIsNoNumberTakesTheLinksNumber",
                   List(Item("abc", "链接里有") +
                        "<li data-sku=\"x1\" class=\"gl-item\"><div class=\"p-name\"><a "
                        "href=\"//ccc-x.jd.com/dsp/nc?ext=1\"><em>哪里都没有</em></a></div></li>"),
                   [] {
                       // Neither data-sku is a number, and neither href holds an item number
                       // (abc.html has none). Both products are therefore expected with an empty
                       // SKU and with the href, as written, for their link; Main with an empty SKU
                       // leaves the link empty, hence the assignments.
                       MarkupProduct noSku = Main("", "哪里都没有");
                       noSku.link = "//ccc-x.jd.com/dsp/nc?ext=1";
                       MarkupProduct fromLink = Main("", "链接里有");
                       fromLink.link = "//item.jd.com/abc.html";
                       // Page order: the abc item comes first in the list.
                       return std::vector<MarkupProduct>{fromLink, noSku};
                   }()},
        // A page's bytes may be no UTF-8 at all; the link a row carries always is.
        MarkupCase{"ALinkOfBrokenBytesIsMadeValidText",
                   List("<li data-sku=\"x2\" class=\"gl-item\"><div class=\"p-name\"><a "
                        "href=\"//item.jd.c\xff\xfe/\xe5\xa3\"><em>乱码链接</em></a></div></li>"),
                   [] {
                       // The href holds \xff, \xfe and the cut-off sequence \xe5\xa3. The expected
                       // link swaps each of these four bytes for its own U+FFFD (EF BF BD), so the
                       // two-byte fragment gives two replacement characters, not one, while the
                       // ASCII around them is kept.
                       MarkupProduct broken = Main("", "乱码链接");
                       broken.link = "//item.jd.c\xef\xbf\xbd\xef\xbf\xbd/\xef\xbf\xbd\xef\xbf\xbd";
                       return std::vector<MarkupProduct>{broken};
                   }()},
        MarkupCase{"ItemsWithoutDataSkuOrNameAreNoProducts",
                   "<ul><li class=\"gl-item\"><div class=\"p-name\"><a href=\"//item.jd.com/"
                   "41.html\"><em>无 SKU</em></a></div></li><li data-sku=\"42\" "
                   "class=\"gl-item\"><div class=\"p-img\">占位</div></li></ul>",
                   {}},
        MarkupCase{"EmptyPage", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Items are what make products. Here 1000 data-sku attributes, on images and focus links and each
// followed by a name block with an item link, sit inside J_goodsList but in no <li
// class="gl-item">, and none is read. None counts toward the cap either, so overCap stays false.
TEST(LaterMarkupBounds, AThousandDataSkusOutsideAnyItemAreNoProducts) {
    std::string page = "<html><body><div id=\"J_goodsList\">";
    for (int i = 0; i < 1000; ++i) {
        page += "<img data-sku=\"" + std::to_string(100 + i) +
                "\"><a class=\"J_focus\" data-sku=\"" + std::to_string(100 + i) +
                "\">关注</a><div class=\"p-name\"><a href=\"//item.jd.com/" +
                std::to_string(100 + i) + ".html\"><em>x</em></a></div>";
    }
    page += "</div></body></html>";
    const LaterMarkupReading reading = ReadLaterMarkup(page);
    EXPECT_TRUE(reading.products.empty());
    EXPECT_EQ(reading.mainCount, 0);
    EXPECT_FALSE(reading.overCap);
}

// The cap refuses a page whole rather than cutting it. Exactly kMaxProductsPerPage items are all
// read as main products, while one item more sets overCap and leaves no product at all.
TEST(LaterMarkupBounds, APagePastTheCapYieldsNoProductAtAll) {
    std::string items;
    for (int i = 1; i <= kMaxProductsPerPage; ++i) {
        items += "<li data-sku=\"" + std::to_string(i) +
                 "\" class=\"gl-item\"><div class=\"p-name\">"
                 "<a href=\"h\"><em>t</em></a></div></li>";
    }
    const LaterMarkupReading atCap = ReadLaterMarkup(List(items));
    EXPECT_FALSE(atCap.overCap);
    EXPECT_EQ(atCap.mainCount, kMaxProductsPerPage);
    // The extra item, with SKU 0, is appended after the last item inside the same list.
    const LaterMarkupReading past = ReadLaterMarkup(List(items + Item("0", "one too many")));
    EXPECT_TRUE(past.overCap);
    EXPECT_TRUE(past.products.empty());
}

// Each tail is repeated 200 times after a page whose first product is 51: an unclosed attribute
// quote, 5000 '<' per repeat (a million in all), or an item tag cut off inside its class
// attribute. The reading must end and still return 51 first.
TEST(LaterMarkupBounds, UnclosedQuotesAndTagsEndTheWalkWithoutLosingEarlierProducts) {
    const std::string start = List(Item("51", "在前"));
    for (const std::string& tail : {std::string("<a href=\"never closed"), std::string(5000, '<'),
                                    std::string("<li class=\"gl-item")}) {
        // A fresh copy for each tail, so the three inputs never pile up in one page.
        std::string page = start;
        for (int i = 0; i < 200; ++i) {
            page += tail;
        }
        const LaterMarkupReading reading = ReadLaterMarkup(page);
        // ASSERT stops this tail's check before front() could be called on an empty vector.
        ASSERT_FALSE(reading.products.empty());
        EXPECT_EQ(reading.products.front(), Main("51", "在前"));
    }
}

}  // namespace
}  // namespace velmora::ranking
