/*
 * Tests the hot-word query, hot-title collection and word-box tools against a fake marketplace and
 * fake window controls. QueryFixture supplies `market`, which serves canned or handler-built
 * replies and records each request, plus `window` and `context`, which the functions under test
 * read and write. A hot-word run fills the suggestion box (编辑框17) from the service at "/". It
 * fills the related-word box (编辑框14) from "/api", or from "/relationalSearch" when "/api" gives
 * nothing. Title collection fetches pages 1 and 2 of a search or category list and appends
 * numbered titles. Parameterized suites repeat the same checks over two page markups and three
 * kinds of unreadable reply.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <future>
#include <thread>

#include "marketplace_double/fake_pages.h"
#include "marketplace_double/gbk.h"
#include "marketplace_double/replies.h"
#include "tests/support/query_fixture.h"
#include "titles/hot_titles.h"
#include "titles/hot_words.h"
#include "titles/word_tools.h"
#include "ui/control_names.h"

namespace velmora::titles {
namespace {

using testing::FakeProduct;
using testing::HtmlReply;
using testing::QueryFixture;

// Shown in the message box whenever the suggestion reply yields no words, whether the reply was
// empty or the request failed.
constexpr const char* kNoSuggestion = "查询结果关键词数量：0,请更换关键词查询!";

class HotWordsTest : public QueryFixture {
  protected:
    // Reserve comes first, as the window does before starting a worker.
    // ButtonStaysGreyWhileTheQueryRuns shows 按钮10 grey during the fetch and enabled again
    // afterwards.
    void Run() {
        ReserveHotWords(*window);
        RunHotWords(*context);
    }
};

// The query word always takes the first line, followed by one line per suggestion with its count.
// A count of 0 is still listed. "/api" is not served here, so related words come from the
// star-separated "/relationalSearch" reply.
TEST_F(HotWordsTest, ThreeSuggestionsGiveFourLinesAndRelatedWordsOnePerLine) {
    market.Serve("/", HtmlReply(testing::SuggestionReply(
                          {{"120", "手机壳 华为"}, {"0", "手机壳女"}, {"98765", "phone case"}})));
    market.Serve("/relationalSearch", HtmlReply("手机壳*手机膜**充电宝*", "text/plain"));
    window->Put("编辑框16", "手机壳");
    Run();
    EXPECT_EQ(window->Text("编辑框17"),
              "手机壳   (查询词)\r\n"
              "手机壳 华为   (竞争指数:120)\r\n"
              "手机壳女   (竞争指数:0)\r\n"
              "phone case   (竞争指数:98765)\r\n");
    // Two stars in a row give an empty line, a star at the end none.
    EXPECT_EQ(window->Text("编辑框14"), "手机壳\r\n手机膜\r\n\r\n充电宝\r\n");
    EXPECT_TRUE(window->Messages().empty());
    EXPECT_TRUE(window->Enabled("按钮10"));
    const auto suggest = market.RequestsFor("/").at(0);
    // Both services receive the entered word percent-encoded, under different parameter names.
    EXPECT_EQ(suggest.query, "key=%E6%89%8B%E6%9C%BA%E5%A3%B3");
    EXPECT_EQ(market.RequestsFor("/relationalSearch").at(0).query,
              "keyword=%E6%89%8B%E6%9C%BA%E5%A3%B3");
}

// With no charset in the header, the GBK-encoded body must still be decoded before parsing.
TEST_F(HotWordsTest, UpperCaseFieldNamesAndGbkRepliesStillCount) {
    testing::HttpReply reply;
    reply.headers = {{"Content-Type", "text/javascript"}};  // no charset, GBK bytes
    reply.body = testing::Utf8ToGbk(testing::SuggestionReply({{"7", "连衣裙夏"}}, true));
    market.Serve("/", reply);
    window->Put("编辑框16", "连衣裙");
    Run();
    EXPECT_EQ(window->Text("编辑框17"), "连衣裙   (查询词)\r\n连衣裙夏   (竞争指数:7)\r\n");
}

// An empty word still produces the query line. Both boxes lose their earlier text, and exactly one
// error box with an Ok button is raised.
TEST_F(HotWordsTest, EmptyOrFailedReplyShowsTheBoxAndKeepsOnlyTheFirstLine) {
    market.Serve("/", HtmlReply(""));
    market.Serve("/relationalSearch", HtmlReply(""));
    window->Put("编辑框16", "");
    window->Put("编辑框17", "earlier run");
    window->Put("编辑框14", "earlier run");
    Run();
    EXPECT_EQ(window->Text("编辑框17"), "   (查询词)\r\n");
    EXPECT_EQ(window->Text("编辑框14"), "");
    ASSERT_EQ(window->Messages().size(), 1u);
    EXPECT_EQ(window->Messages()[0],
              (ui::MessageRequest{"信息：", kNoSuggestion, ui::MessageButtons::Ok,
                                  ui::MessageIcon::Error}));
    // The empty word still asks both services, with empty parameters.
    EXPECT_EQ(market.RequestsFor("/").at(0).query, "key=");
    EXPECT_EQ(market.RequestsFor("/relationalSearch").at(0).query, "keyword=");
}

TEST_F(HotWordsTest, ButtonStaysGreyWhileTheQueryRuns) {
    bool greyDuringFetch = false;
    // The handler runs while RunHotWords is still waiting for this reply, so reading the button
    // here sees its state mid-query.
    market.Handle("/", [&](const testing::ReceivedRequest&) {
        greyDuringFetch = !window->Enabled("按钮10");
        return HtmlReply(testing::SuggestionReply({{"1", "a"}}));
    });
    Run();
    EXPECT_TRUE(greyDuringFetch);
    EXPECT_TRUE(window->Enabled("按钮10"));
}

// When "/api" returns words, "/relationalSearch" is never asked. The "/api" request is a plain GET
// whose body parameter carries the word as percent-encoded JSON.
TEST_F(HotWordsTest, TodaysSuggestionAndRelatedWordServicesFillBothBoxes) {
    market.Serve("/", HtmlReply(R"([{"key":"手机壳 华为","qre":"120"},{"key":"手机壳女","qre":0},)"
                                R"({"version":"Vx1"}])",
                                "application/json"));
    market.Serve("/api",
                 HtmlReply(R"([{"keywordType":1,"searchKey":"华为 手机壳","keyword":"华为手机壳"},)"
                           R"({"keywordType":2,"searchKey":"手机膜","keyword":"手机膜"}])",
                           "application/json"));
    window->Put("编辑框16", "手机壳");
    Run();
    EXPECT_EQ(window->Text("编辑框17"),
              "手机壳   (查询词)\r\n"
              "手机壳 华为   (竞争指数:120)\r\n"
              "手机壳女   (竞争指数:0)\r\n");
    EXPECT_EQ(window->Text("编辑框14"), "华为手机壳\r\n手机膜\r\n");
    EXPECT_TRUE(window->Messages().empty());
    EXPECT_TRUE(window->Enabled("按钮10"));
    // Today's related words are asked unsigned, the word in a JSON body.
    const auto related = market.RequestsFor("/api");
    ASSERT_EQ(related.size(), 1u);
    EXPECT_EQ(related[0].method, "GET");
    EXPECT_EQ(related[0].query,
              "functionId=pc_search_relwords&appid=search-pc-java&client=pc&clientVersion=1.0.0"
              "&body=%7B%22keyword%22%3A%22%E6%89%8B%E6%9C%BA%E5%A3%B3%22%7D");
    EXPECT_TRUE(market.RequestsFor("/relationalSearch").empty());
}

// An "/api" reply with an empty data list sends exactly one request on to the older service, whose
// star list then fills the box.
TEST_F(HotWordsTest, RelatedWordsComeFromTheOlderServiceWhenTodaysHasNone) {
    market.Serve("/", HtmlReply(R"([{"keyword":"连衣裙夏","qresult":7}])"));
    market.Serve("/api", HtmlReply(R"({"code":"0","data":[]})", "application/json"));
    market.Serve("/relationalSearch", HtmlReply("甲*乙", "text/plain"));
    window->Put("编辑框16", "连衣裙");
    Run();
    EXPECT_EQ(window->Text("编辑框17"), "连衣裙   (查询词)\r\n连衣裙夏   (竞争指数:7)\r\n");
    EXPECT_EQ(window->Text("编辑框14"), "甲\r\n乙\r\n");
    EXPECT_EQ(market.RequestsFor("/api").size(), 1u);
    EXPECT_EQ(market.RequestsFor("/relationalSearch").size(), 1u);
}

// A dropped connection gives both the fixed message box and a status line naming the network
// failure. The second Run with a working reply clears the status line, so each run resets it.
TEST_F(HotWordsTest, AFailedSuggestionRequestSaysWhyBesideTheFixedMessage) {
    testing::HttpReply dropped;
    dropped.delivery = testing::Delivery::CloseWithoutReply;
    market.Serve("/", dropped);
    window->Put("编辑框16", "手机壳");
    Run();
    EXPECT_EQ(window->Text("编辑框17"), "手机壳   (查询词)\r\n");
    ASSERT_EQ(window->Messages().size(), 1u);
    EXPECT_EQ(window->Messages()[0].text, kNoSuggestion);
    EXPECT_EQ(window->Text(std::string(ui::control::kStatusLine)),
              "热搜词没有取到：网络错误，没有读到页面");
    // Once the service answers again the failure is no longer shown.
    market.Serve("/", HtmlReply(testing::SuggestionReply({{"3", "壳"}})));
    Run();
    EXPECT_EQ(window->Text(std::string(ui::control::kStatusLine)), "");
}

// In the amount/keyword format a word ends at its first quote, with no escape handling. So a\"b in
// the reply gives a\, the entry whose word holds a raw newline is dropped, and the next entry is
// still read.
TEST(SuggestionParsing, WordsEndAtTheirQuoteWithinOneLine) {
    const auto words = ParseSuggestions(
        "[{\"amount\":5,\"keyword\":\"a\\\"b\"},{\"amount\":6,\"keyword\":\"line\nbreak\"},"
        "{\"amount\":7,\"keyword\":\"c\"}]");
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[0], (SuggestedWord{"a\\", "5"}));
    EXPECT_EQ(words[1], (SuggestedWord{"c", "7"}));
}

class HotTitlesTest : public QueryFixture {};

// Each title is one line, read as the result lists read it.
TEST_F(HotTitlesTest, KeywordTitlesReadAsInTheListsAndSpanBothHalves) {
    // The first title loses its surrounding whitespace, the tab inside the em element, and the
    // promo-words element. &amp; becomes &. Page 2's title continues the numbering at 3, so both
    // pages land in one list.
    ServeSearchPages({{1,
                       {{"1",
                         "\n\t\t<em>甲\t款</em> 保护套 &amp; 透明\n\t\t"
                         "<i class=\"promo-words\" id=\"J_AD_1\">下单赠钢化膜</i>\n"},
                        {"2", "乙"}}},
                      {2, {{"3", "丙"}}}});
    window->Put("编辑框20", "手机壳");
    CollectKeywordTitles(*context);
    EXPECT_EQ(window->Text("编辑框18"), "1：甲款 保护套 & 透明\r\n2：乙\r\n3：丙\r\n");
    const auto requests = market.RequestsFor("/Search");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].query, "keyword=%E6%89%8B%E6%9C%BA%E5%A3%B3&enc=utf-8&page=1");
}

// With no products on either page, the box is left empty and no message appears.
TEST_F(HotTitlesTest, KeywordWithoutProductsAppendsNothingAndSaysNothing) {
    ServeSearchPages({});
    window->Put("编辑框20", "x");
    CollectKeywordTitles(*context);
    EXPECT_EQ(window->Text("编辑框18"), "");
    EXPECT_TRUE(window->Messages().empty());
}

// A tab is removed, entities are decoded, and the CRLF before " 夹克" is dropped while the space
// stays. The query keeps the entered URL's own parameters, including its page=4, and appends enc
// and page=1 after them.
TEST_F(HotTitlesTest, CategoryTitlesReadAsInTheListsAndComeFromTheListSectionOnly) {
    market.Serve(
        "/list.html",
        HtmlReply(testing::CategoryListPage({{"1", "甲\t款 &lt;新&gt;\r\n 夹克"}, {"2", "乙"}})));
    window->Put("编辑框21", market.BaseUrl() + "/list.html?cat=1,2,3&page=4");
    CollectCategoryTitles(*context);
    EXPECT_EQ(window->Text("编辑框19"), "1：甲款 <新> 夹克\r\n2：乙\r\n");
    EXPECT_EQ(market.RequestsFor("/list.html").at(0).query, "cat=1,2,3&page=4&enc=utf-8&page=1");
}

// A page with product names but without the list section leaves earlier box text untouched and
// raises the prompt.
TEST_F(HotTitlesTest, CategoryPageWithoutTheSectionShowsThePromptBox) {
    market.Serve("/list.html", HtmlReply("<html><div class=\"p-name\"><a href=\"x\">y</a></html>"));
    window->Put("编辑框21", market.BaseUrl() + "/list.html?cat=1");
    window->Put("编辑框19", "kept\r\n");
    CollectCategoryTitles(*context);
    EXPECT_EQ(window->Text("编辑框19"), "kept\r\n");
    ASSERT_EQ(window->Messages().size(), 1u);
    EXPECT_EQ(window->Messages()[0].title, "提示");
    EXPECT_EQ(window->Messages()[0].text, "查询出错,请重新查询或者咨询客服!");
}

// Each collector with an empty input raises its own message and sends no request, giving two
// messages and zero requests.
TEST_F(HotTitlesTest, EmptyInputsAreRefusedWithoutARequest) {
    CollectKeywordTitles(*context);
    CollectCategoryTitles(*context);
    EXPECT_TRUE(market.Requests().empty());
    const auto messages = window->Messages();
    ASSERT_EQ(messages.size(), 2u);
    for (const auto& message : messages) {
        EXPECT_EQ(message.title, "信息：");
        EXPECT_EQ(message.text, "请先输入查询内容!");
    }
}

// Both collections run at once on one window. The test expects the 40-line list exactly twice, so
// each collection's titles must be appended as one block, not interleaved line by line.
TEST_F(HotTitlesTest, TwoCollectionsAtOnceGiveTwoWholeListsNeverMixed) {
    std::vector<FakeProduct> products;
    for (int i = 1; i <= 40; ++i) {
        products.push_back({std::to_string(i), "标题" + std::to_string(i)});
    }
    market.Serve("/list.html", HtmlReply(testing::CategoryListPage(products)));
    window->Put("编辑框21", market.BaseUrl() + "/list.html?cat=1");
    auto first = std::async(std::launch::async, [&] { CollectCategoryTitles(*context); });
    auto second = std::async(std::launch::async, [&] { CollectCategoryTitles(*context); });
    first.get();
    second.get();
    std::string oneList;
    for (int i = 1; i <= 40; ++i) {
        oneList += std::to_string(i) + "：标题" + std::to_string(i) + "\r\n";
    }
    EXPECT_EQ(window->Text("编辑框19"), oneList + oneList);
}

// A result page of today: cards under hashed class names, each title only
// in a title attribute and the image's alt, an ad card, and a
// recommendation box beside the list.
std::string TodaysCard(const std::string& sku, const std::string& title, bool ad = false) {
    // The title appears only in the link's title attribute and the image's alt. An ad card gets an
    // extra class and a tag span but keeps the same card class.
    return "<div class=\"plugin_goodsCardWrapper_x7Qp" + std::string(ad ? " goods_ad_k2" : "") +
           "\" data-point-id=\"p" + sku + "\" data-sku=\"" + sku + "\"><a href=\"//item.jd.com/" +
           sku + ".html\" title=\"" + title + "\"><img src=\"//img.example/" + sku +
           ".jpg\" alt=\"" + title + "\"></a><div class=\"plugin_price_x7Qp\">¥9.90</div>" +
           (ad ? "<span class=\"plugin_tag_x7Qp\">广告</span>" : "") + "</div>\n";
}

// The recommendation card after the list container uses the same card class as list cards. A
// reader that took every card would therefore add a fifth title, which the keyword test rules out.
std::string TodaysPage(const std::vector<FakeProduct>& products) {
    std::string cards;
    for (const FakeProduct& product : products) {
        cards += TodaysCard(product.sku, product.titleHtml, product.ad);
    }
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body><div id=\"root\">"
           "<div class=\"plugin_goodsContainer_x7Qp\">\n" +
           cards +
           "</div><div class=\"plugin_recWrap_r1\"><div "
           "class=\"plugin_recHead_r1\">为你推荐</div>" +
           TodaysCard("900000000301", "推荐 充电宝") + "</div></div></body></html>";
}

using PageBuilder = std::string (*)(const std::vector<FakeProduct>&);

// Wraps the fixture's builder so it fits the PageBuilder function-pointer type used by the cases.
std::string LaterPage(const std::vector<FakeProduct>& products) {
    return testing::LaterMarkupPage(products);
}

struct LaterPageCase {
    const char* name;
    PageBuilder build;
};

// A failing case names itself.
inline void PrintTo(const LaterPageCase& c, std::ostream* os) {
    *os << c.name;
}

// The builder comes from GetParam, so each markup case serves the same products in its own markup.
class HotTitlesFromLaterPages : public QueryFixture,
                                public ::testing::WithParamInterface<LaterPageCase> {
  protected:
    // Marketplace pages 1 and 2 by the page parameter; any other is empty.
    void ServeHalves(const std::string& path, std::vector<FakeProduct> first,
                     std::vector<FakeProduct> second) {
        // The halves are moved into the handler, so it owns them for as long as the market may
        // call it. Any page other than "1" or "2" gets an empty product list.
        market.Handle(path, [build = GetParam().build, first = std::move(first),
                             second = std::move(second)](const testing::ReceivedRequest& request) {
            const std::string page = QueryValue(request, "page");
            return HtmlReply(build(page == "1"   ? first
                                   : page == "2" ? second
                                                 : std::vector<FakeProduct>{}));
        });
    }
};

TEST_P(HotTitlesFromLaterPages, KeywordTitlesSpanBothHalvesWithoutTheSideBox) {
    // The second product is marked as an ad (its last field is true) yet is still listed as title
    // 2. The status line counts all four titles across both halves.
    ServeHalves("/Search",
                {{"100012043978", "华为 手机壳"}, {"100008348542", "苹果 手机壳", "", "9.9", true}},
                {{"100029875514", "鹤岭 手机壳"}, {"100037700012", "小米 手机壳"}});
    window->Put("编辑框20", "手机壳");
    CollectKeywordTitles(*context);
    EXPECT_EQ(window->Text("编辑框18"),
              "1：华为 手机壳\r\n2：苹果 手机壳\r\n3：鹤岭 手机壳\r\n4：小米 手机壳\r\n");
    EXPECT_TRUE(window->Messages().empty());
    EXPECT_EQ(window->Text(std::string(ui::control::kStatusLine)), "已取到4个热卖标题");
    const auto requests = market.RequestsFor("/Search");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(QueryValue(requests[0], "page"), "1");
    EXPECT_EQ(QueryValue(requests[1], "page"), "2");
}

TEST_P(HotTitlesFromLaterPages, CategoryTitlesComeFromTheListOnly) {
    // The second half is empty, so only page 1's two titles appear, numbered from 1.
    ServeHalves("/list.html", {{"11", "夹克 男"}, {"12", "夹克 女"}}, {});
    window->Put("编辑框21", market.BaseUrl() + "/list.html?cat=1,2,3");
    CollectCategoryTitles(*context);
    EXPECT_EQ(window->Text("编辑框19"), "1：夹克 男\r\n2：夹克 女\r\n");
    EXPECT_TRUE(window->Messages().empty());
    EXPECT_EQ(market.RequestsFor("/list.html").at(0).query, "cat=1,2,3&enc=utf-8&page=1");
}

INSTANTIATE_TEST_SUITE_P(Markups, HotTitlesFromLaterPages,
                         ::testing::Values(LaterPageCase{"ItemsWithDataSku", &LaterPage},
                                           LaterPageCase{"TodaysCards", &TodaysPage}),
                         [](const auto& info) { return std::string(info.param.name); });

// `status` is the exact status-line text expected for that reply.
struct UnreadPageCase {
    const char* name;
    testing::HttpReply reply;
    std::string status;
};

// A failing case names itself.
inline void PrintTo(const UnreadPageCase& c, std::ostream* os) {
    *os << c.name;
}

class HotTitlesWithoutAPage : public QueryFixture,
                              public ::testing::WithParamInterface<UnreadPageCase> {};

// The server closes the connection without sending anything, so the client reads no page at all.
testing::HttpReply Dropped() {
    testing::HttpReply reply;
    reply.delivery = testing::Delivery::CloseWithoutReply;
    return reply;
}

// The keyword side shows no message box. It keeps the box's earlier text and reports the reason
// only on the status line.
TEST_P(HotTitlesWithoutAPage, KeywordSideSaysWhyAndAppendsNothing) {
    market.Serve("/Search", GetParam().reply);
    window->Put("编辑框20", "手机壳");
    window->Put("编辑框18", "kept\r\n");
    CollectKeywordTitles(*context);
    EXPECT_EQ(window->Text("编辑框18"), "kept\r\n");
    EXPECT_TRUE(window->Messages().empty());
    EXPECT_EQ(window->Text(std::string(ui::control::kStatusLine)), GetParam().status);
}

// The category side raises its prompt as well as setting the same status text, and its empty box
// stays empty.
TEST_P(HotTitlesWithoutAPage, CategorySideKeepsItsPromptAndSaysWhy) {
    market.Serve("/list.html", GetParam().reply);
    window->Put("编辑框21", market.BaseUrl() + "/list.html?cat=1");
    CollectCategoryTitles(*context);
    EXPECT_EQ(window->Text("编辑框19"), "");
    ASSERT_EQ(window->Messages().size(), 1u);
    EXPECT_EQ(window->Messages()[0].title, "提示");
    EXPECT_EQ(window->Messages()[0].text, "查询出错,请重新查询或者咨询客服!");
    EXPECT_EQ(window->Text(std::string(ui::control::kStatusLine)), GetParam().status);
}

// A dropped connection, a verification page and a rate-limit page each map to their own status
// text.
INSTANTIATE_TEST_SUITE_P(
    Pages, HotTitlesWithoutAPage,
    ::testing::Values(UnreadPageCase{"ConnectionDropped", Dropped(),
                                     "热卖标题没有取到：网络错误，没有读到页面"},
                      UnreadPageCase{"VerificationPage", HtmlReply(testing::VerificationPage()),
                                     "热卖标题没有取到：出现安全验证页面"},
                      UnreadPageCase{"RateLimitNotice", HtmlReply(testing::RateLimitPage()),
                                     "热卖标题没有取到：访问过于频繁，请稍后再试"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each call appends the whole of 编辑框17 after the library's existing text, with no de-duplication,
// so two calls give two copies.
TEST(WordTools, LibraryGetsTheWholeHotWordListEachTime) {
    testing::FakeControls window;
    window.Put("编辑框17", "手机壳   (查询词)\r\n壳   (竞争指数:1)\r\n");
    window.Put("编辑框15", "mine\r\n");
    AddHotWordsToLibrary(window);
    AddHotWordsToLibrary(window);
    EXPECT_EQ(window.Text("编辑框15"),
              "mine\r\n手机壳   (查询词)\r\n壳   (竞争指数:1)\r\n手机壳   (查询词)\r\n壳   "
              "(竞争指数:1)\r\n");
    window.Put("编辑框17", "");
    AddHotWordsToLibrary(window);
    ClearBox(window, "编辑框15");
    EXPECT_EQ(window.Text("编辑框15"), "");
}

// Copying an empty box leaves the earlier clipboard text in place and raises a different message
// from a successful copy.
TEST(WordTools, CopyPutsTheTextOnTheClipboardOrLeavesItAlone) {
    testing::FakeControls window;
    window.Put("编辑框18", "1：甲\r\n2：乙\r\n");
    CopyBox(window, "编辑框18");
    EXPECT_EQ(window.Clipboard(), "1：甲\r\n2：乙\r\n");
    CopyBox(window, "编辑框19");
    EXPECT_EQ(window.Clipboard(), "1：甲\r\n2：乙\r\n");
    const auto messages = window.Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text, "复制成功,请自行粘贴到记事本或者word文档!");
    EXPECT_EQ(messages[1].text, "没有内容怎么复制喔！");
    EXPECT_EQ(messages[1].title, "信息：");
}

}  // namespace
}  // namespace velmora::titles
