// A marketplace that blocks, truncates, floods or lies: every query must end
// with the program's own message, never a crash, a hang or a bogus rank.
#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <future>
#include <thread>

#include "app/rank_tabs/category_tab.h"
#include "app/rank_tabs/keyword_tab.h"
#include "marketplace_double/content_coding.h"
#include "marketplace_double/fake_pages.h"
#include "marketplace_double/replies.h"
#include "ranking/keyword/result_page.h"
#include "tests/support/clicked_query.h"
#include "tests/support/query_fixture.h"
#include "titles/hot_words.h"

namespace velmora::ranking {
namespace {

using namespace velmora::app;  // the tabs' queries under test

using namespace std::chrono_literals;
using testing::Delivery;
using testing::FakeProduct;
using testing::HtmlReply;
using testing::HttpReply;
using testing::kNoProduct;

// Each test points the fake marketplace's paths at one hostile reply, runs a query from the
// fixture's window and context, then checks the window's widgets, the context's row count and the
// requests the marketplace received.
class HostileMarketplaceTest : public testing::QueryFixture {
  protected:
    // Reserves the keyword tab on the window, then runs the single-page keyword query on the
    // calling thread against the shared context.
    void RunSingle() {
        ReserveKeywordTab(*window);
        RunSinglePageKeywordQuery(*context);
    }
    // The one outcome a refused reply must reach: the result box shows kNoProduct, the list and
    // the context's row count are empty, and both buttons are enabled again.
    void ExpectErrorAndEmptyList() const {
        EXPECT_EQ(window->Text("编辑框5"), kNoProduct);
        EXPECT_TRUE(window->Rows("超级列表框1").empty());
        EXPECT_EQ(context->pageRowCount.load(), 0);
        EXPECT_TRUE(window->Enabled("按钮1"));
        EXPECT_TRUE(window->Enabled("按钮4"));
    }
};

TEST_F(HostileMarketplaceTest, ReplyThatNeverFinishesIsCutOffWhenTheWindowCloses) {
    // 1 << 20 = 1,048,576 bytes delivered by drip, 50 ms apart, so only the closing below ends the
    // fetch.
    HttpReply endless = HtmlReply(std::string(1 << 20, 'x'));
    endless.delivery = Delivery::Drip;
    endless.dripInterval = 50ms;
    market.Serve("/Search", endless);
    // Pre-set text lets the test check that a cancelled query writes nothing back to a closing
    // window.
    window->Put("编辑框5", "结果提示...");
    // Runs on its own thread so this one can cancel the query while its fetch is under way.
    auto query = std::async(std::launch::async, [this] { RunSingle(); });
    // Waiting for the request makes the cancel land during the fetch rather than before it starts.
    ASSERT_TRUE(market.WaitForRequests(1, 30s));
    // What closing the main window does: the window stops answering, then
    // every fetch and pause is cancelled.
    window->BeginClosing();
    context->Session().Closing().Cancel();
    // The 60 s bound turns a hang into a failure instead of a stuck test run.
    ASSERT_EQ(query.wait_for(60s), std::future_status::ready);
    query.get();
    // Exactly one request: the cancelled fetch is not retried.
    EXPECT_EQ(market.RequestsFor("/Search").size(), 1u);
    EXPECT_EQ(window->Text("编辑框5"), "结果提示...");
}

TEST_F(HostileMarketplaceTest, FiftyMegabyteBodyWithoutProducts) {
    // 50 << 20 = 52,428,800 bytes of 'z' with no product markup inside.
    market.Serve("/Search", HtmlReply("<html>" + std::string(50 << 20, 'z') + "</html>"));
    RunSingle();
    ExpectErrorAndEmptyList();
}

TEST_F(HostileMarketplaceTest, GzipBombIsRefused) {
    // 100 MB of zeros in about 100 KB: beyond what any page may inflate to.
    HttpReply bomb = HtmlReply(testing::GzipEncode(std::string(100 << 20, '\0')));
    // The header makes the client inflate the body; without it the zeros would be read as they
    // stand.
    bomb.headers.push_back({"Content-Encoding", "gzip"});
    market.Serve("/Search", bomb);
    RunSingle();
    ExpectErrorAndEmptyList();
}

TEST_F(HostileMarketplaceTest, RedirectLoop) {
    // Every reply points back at /Search, so following it never ends on its own.
    market.Serve("/Search", testing::Redirect(302, "/Search?again=1"));
    RunSingle();
    ExpectErrorAndEmptyList();
    // At most 22 (2 × 11) requests: the client gives the loop up instead of following it forever.
    EXPECT_LE(market.RequestsFor("/Search").size(), 2u * 11u);
}

TEST_F(HostileMarketplaceTest, LoginPageInsteadOfResultsNeverGivesARank) {
    market.Serve("/Search",
                 HtmlReply("<html><head><title>京东-欢迎登录</title></head><body>"
                           "<div class=\"login-form\"><a href=\"//passport.jd.com/new/login.aspx\">"
                           "请登录</a></div><div class=\"p-name-verify\">请完成安全验证</div>"
                           "</body></html>"));
    window->Put("编辑框4", "");  // an empty condition would match the first product of any list
    RunSingle();
    ExpectErrorAndEmptyList();
}

TEST_F(HostileMarketplaceTest, ProductBlockCutMidTagKeepsTheWholeOnes) {
    const std::string page =
        testing::SearchResultPage({{"1", "第一"}, {"2", "第二"}, {"3", "第三"}});
    // The offset of the third product's link plus 12 ends the page right after "href=\"//item",
    // inside that product's tag.
    const std::size_t cut = page.find("href=\"//item.jd.com/3.html") + 12;
    // The empty page set first, then /Search overridden, so both halves receive the same truncated
    // page.
    ServeSearchPages({});
    market.Serve("/Search", HtmlReply(page.substr(0, cut)));
    window->Put("编辑框4", "第三");
    RunSingle();
    // Both halves were cut the same way: two whole products each.
    EXPECT_EQ(window->Text("编辑框5"), "在第1页没有找到你的产品！");
    // 2 whole products × 2 halves = 4 rows.
    EXPECT_EQ(window->Rows("超级列表框1").size(), 4u);
}

TEST_F(HostileMarketplaceTest, InvalidBytesAndNulInTitlesStayInTheirRow) {
    const std::string nul(1, '\0');
    // 0xFF and 0xFE are not valid UTF-8, and the NUL sits inside the title.
    const std::string title = "坏\xFF\xFE字节" + nul + "零";
    ServeSearchPages({{1, {{"1", title}, {"2", "目标"}}}});
    window->Put("编辑框4", "目标");
    RunSingle();
    EXPECT_EQ(window->Text("编辑框5"), "在第1页的2位,单击查排名");
    const auto rows = window->Rows("超级列表框1");
    ASSERT_EQ(rows.size(), 2u);
    // Each invalid byte became U+FFFD (EF BF BD), while the NUL and the text after it stayed in
    // the row.
    EXPECT_EQ(rows[0][1], "坏\xEF\xBF\xBD\xEF\xBF\xBD字节" + nul + "零");
}

TEST_F(HostileMarketplaceTest, TitleOfAHundredThousandCharacters) {
    std::string longTitle;
    // 100,000 × "长", 3 bytes each in UTF-8, puts 300,000 bytes before the target word.
    for (int i = 0; i < 100000; ++i) {
        longTitle += "长";
    }
    ServeSearchPages({{1, {{"1", longTitle + "目标"}}}});
    window->Put("编辑框4", "目标");
    RunSingle();
    EXPECT_EQ(window->Text("编辑框5"), "在第1页的1位,单击查排名");
    EXPECT_EQ(window->Rows("超级列表框1").at(0).at(1), longTitle + "目标");
}

TEST_F(HostileMarketplaceTest, TenThousandProductsOnOnePageYieldNone) {
    std::vector<FakeProduct> products;
    for (int i = 1; i <= 10000; ++i) {
        // SKUs 500001 to 510000, so 509999 is also product 9999 of the flood.
        products.push_back({std::to_string(500000 + i), "商品" + std::to_string(i)});
    }
    // Ten times the program's own cap, while the other half is a plain page
    // holding the product: a flood gives no rank at all, not a rank among it.
    ASSERT_GT(products.size(), static_cast<std::size_t>(kMaxProductsPerPage));
    // The first half is the flood and the second a plain page holding the target.
    ServeSearchPages({{1, products}, {2, {{"509999", "目标"}}}});
    window->Select("单选框4");
    // Searching by SKU, a match inside the flood would give a rank, so none must be given.
    window->Put("编辑框4", "509999");
    RunSingle();
    ExpectErrorAndEmptyList();
}

TEST_F(HostileMarketplaceTest, CategoryPageOfTenThousandProductsYieldsNone) {
    std::vector<FakeProduct> products;
    for (int i = 1; i <= 10000; ++i) {
        products.push_back({std::to_string(500000 + i), "商品" + std::to_string(i)});
    }
    ServeCategoryPages({{1, products}, {2, {{"509999", "目标"}}}});
    window->Put("编辑框8", "目标");
    ReserveCategoryTab(*window);
    RunCategoryWalk(*context);
    EXPECT_EQ(window->Text("编辑框9"), kNoProduct);
    EXPECT_TRUE(window->Rows("超级列表框2").empty());
    EXPECT_EQ(context->pageRowCount.load(), 0);
    // One request only: the walk stops on the flooded first page and never asks for page 2.
    EXPECT_EQ(market.RequestsFor("/list.html").size(), 1u);
    EXPECT_TRUE(window->Enabled("按钮9"));
}

TEST_F(HostileMarketplaceTest, SetCookieFloodDoesNotStopTheQuery) {
    std::vector<std::string> cookies;
    for (int i = 0; i < 2000; ++i) {
        // 2,000 cookies of about 115 bytes each: roughly 230 KB of Set-Cookie headers on one
        // reply.
        cookies.push_back("flood" + std::to_string(i) + "=" + std::string(100, 'c') + "; Path=/");
    }
    HttpReply reply = testing::WithCookies(
        HtmlReply(testing::SearchResultPage({{"1", "甲"}, {"2", "目标"}})), cookies);
    market.Serve("/Search", reply);
    window->Put("编辑框4", "目标");
    RunSingle();
    EXPECT_EQ(window->Text("编辑框5"), "在第1页的2位,单击查排名");
}

TEST_F(HostileMarketplaceTest, CategoryWalkAgainstAClosedServerEndsOnItsFirstPage) {
    testing::HttpReply broken;
    // The connection is closed with no reply at all.
    broken.delivery = Delivery::CloseWithoutReply;
    market.Serve("/list.html", broken);
    window->Put("编辑框8", "目标");
    ReserveCategoryTab(*window);
    RunCategoryWalk(*context);
    EXPECT_EQ(window->Text("编辑框9"), kNoProduct);
    // One request: no retry and no second page.
    EXPECT_EQ(market.RequestsFor("/list.html").size(), 1u);
    EXPECT_TRUE(window->Enabled("按钮9"));
}

TEST_F(HostileMarketplaceTest, SuggestionServiceSendingGarbage) {
    std::string garbage;
    for (int i = 0; i < 256; ++i) {
        // Every byte value from 0 to 255, NUL and invalid UTF-8 included.
        garbage += static_cast<char>(i);
    }
    const std::string utf8 = "text/plain; charset=utf-8";
    // One well-formed amount and keyword pair buried in garbage on both sides.
    market.Serve("/", HtmlReply(garbage + "\"amount\":12,\"keyword\":\"正常\"" + garbage, utf8));
    market.Serve("/relationalSearch", HtmlReply(garbage, utf8));
    window->Put("编辑框16", "词");
    titles::ReserveHotWords(*window);
    titles::RunHotWords(*context);
    // The query word, then the buried pair with its amount; the garbage from /relationalSearch
    // adds no line.
    EXPECT_EQ(window->Text("编辑框17"), "词   (查询词)\r\n正常   (竞争指数:12)\r\n");
    EXPECT_TRUE(window->Enabled("按钮10"));
}

}  // namespace
}  // namespace velmora::ranking
