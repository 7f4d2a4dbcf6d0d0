// A marketplace that holds a query with a slow reply, or sends it somewhere
// else: each query ends within its time budget, closing ends it at once, and a
// redirect never leaves the marketplace.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "app/rank_tabs/category_tab.h"
#include "app/rank_tabs/keyword_tab.h"
#include "marketplace_double/content_coding.h"
#include "marketplace_double/fake_pages.h"
#include "marketplace_double/header_lookup.h"
#include "marketplace_double/replies.h"
#include "tests/support/clicked_query.h"
#include "tests/support/query_fixture.h"
#include "web/http_client.h"

namespace velmora::ranking {
namespace {

using namespace velmora::app;  // the tabs' queries under test

using namespace std::chrono_literals;
using testing::Delivery;
using testing::FakeMarketplace;
using testing::HtmlReply;
using testing::HttpReply;
using testing::kNoProduct;

// Generous: the queries end long before it unless they hang.
constexpr auto kWatchdog = 120s;

class HostileNetworkTest : public testing::QueryFixture {
  protected:
    // The client the program itself runs with: the real connect, stall and total
    // limits, with the user page budget shortened through the same option.
    void UseRealLimits(std::chrono::milliseconds userPageBudget = web::kUserPageBudget) {
        web::HttpClientOptions options;
        options.cancel = &context->Session().Closing();
        options.marketplace = context->Hosts();
        options.userPageBudget = userPageBudget;
        context->Session().SetHttpClient(std::make_shared<web::HttpClient>(options));
    }

    // Runs `query` on a worker, as the window does, under a watchdog.
    template <typename Query>
    void RunOnWorker(Query query) {
        auto worker = std::async(std::launch::async, query);
        ASSERT_EQ(worker.wait_for(kWatchdog), std::future_status::ready);
        worker.get();
    }

    void RunSingleKeyword() {
        ReserveKeywordTab(*window);
        RunSinglePageKeywordQuery(*context);
    }
    void RunSingleCategory() {
        ReserveCategoryTab(*window);
        RunSinglePageCategoryQuery(*context);
    }

    static HttpReply Drip() {
        // A million bytes announced, three a second: well above the stall limit
        // of one byte a second, so only a time limit ends it.
        HttpReply drip = HtmlReply(std::string(1000000, 'd'));
        drip.delivery = Delivery::Drip;
        drip.dripInterval = 333ms;
        return drip;
    }

    void ExpectKeywordError() const {
        EXPECT_EQ(window->Text("编辑框5"), kNoProduct);
        EXPECT_TRUE(window->Rows("超级列表框1").empty());
        EXPECT_TRUE(window->Enabled("按钮1"));
        EXPECT_TRUE(window->Enabled("按钮4"));
    }
};

TEST_F(HostileNetworkTest, ProgramBudgetLeavesEachHalfAFullStallWaitAndEndsBeforeTheTotalLimit) {
    const web::HttpClientOptions real;
    EXPECT_EQ(real.userPageBudget, web::kUserPageBudget);
    EXPECT_GE(real.userPageBudget, 2 * real.stallTimeout);
    EXPECT_LT(real.userPageBudget, real.totalTimeout);
}

TEST_F(HostileNetworkTest, DripEndsAtTheBudgetAndTheSecondHalfIsNeverAsked) {
    UseRealLimits(2s);
    market.Serve("/Search", Drip());
    RunOnWorker([this] { RunSingleKeyword(); });
    ExpectKeywordError();
    // The first half spent the whole budget, so the second failed without a request.
    EXPECT_EQ(market.RequestsFor("/Search").size(), 1u);
}

TEST_F(HostileNetworkTest, SecondHalfGetsOnlyWhatTheFirstLeftAndItsTimeOutFailsThePage) {
    UseRealLimits(3s);
    market.Handle("/Search", [](const testing::ReceivedRequest& request) {
        // The first half answers at once; the second drips.
        if (QueryValue(request, "page") == "1") {
            return HtmlReply(testing::SearchResultPage({{"1", "甲"}, {"2", "乙"}}));
        }
        return Drip();
    });
    window->Put("编辑框4", "目标");
    RunOnWorker([this] { RunSingleKeyword(); });
    // The second half was cut off, so the product may have stood there: the
    // page failed, and the first half is not passed off as the whole page.
    EXPECT_EQ(market.RequestsFor("/Search").size(), 2u);
    EXPECT_EQ(window->Text("编辑框5"), kNoProduct);
    EXPECT_EQ(window->Text("状态行1"), "第1页：网络超时");
    EXPECT_TRUE(window->Rows("超级列表框1").empty());
}

TEST_F(HostileNetworkTest, CategoryPageDripEndsAtTheBudget) {
    UseRealLimits(2s);
    market.Serve("/list.html", Drip());
    window->Put("编辑框8", "目标");
    RunOnWorker([this] { RunSingleCategory(); });
    EXPECT_EQ(window->Text("编辑框9"), kNoProduct);
    EXPECT_TRUE(window->Rows("超级列表框2").empty());
    EXPECT_TRUE(window->Enabled("按钮9"));
}

TEST_F(HostileNetworkTest, ClosingEndsAQueryWaitingOnASilentServer) {
    UseRealLimits();  // nothing but the closing can end this fetch
    HttpReply silence = HtmlReply("");
    silence.delivery = Delivery::NeverAnswer;
    market.Serve("/Search", silence);
    window->Put("编辑框5", "结果提示...");
    auto query = std::async(std::launch::async, [this] { RunSingleKeyword(); });
    ASSERT_TRUE(market.WaitForRequests(1, 30s));
    window->BeginClosing();
    context->Session().Closing().Cancel();
    ASSERT_EQ(query.wait_for(kWatchdog), std::future_status::ready);
    query.get();
    EXPECT_EQ(market.RequestsFor("/Search").size(), 1u);
    EXPECT_EQ(window->Text("编辑框5"), "结果提示...");
}

TEST_F(HostileNetworkTest, RedirectToAnotherPortOfThisMachineIsNotFollowed) {
    FakeMarketplace elsewhere;
    elsewhere.Serve("/Search", HtmlReply(testing::SearchResultPage({{"1", "目标"}})));
    market.Serve("/Search", testing::Redirect(302, elsewhere.BaseUrl() + "/Search?keyword=x"));
    window->Put("编辑框4", "目标");
    RunOnWorker([this] { RunSingleKeyword(); });
    ExpectKeywordError();
    EXPECT_TRUE(elsewhere.Requests().empty());
}

TEST_F(HostileNetworkTest, RedirectToAnotherHostIsNotFollowed) {
    market.Serve("/Search", testing::Redirect(302, "http://collector.invalid/Search"));
    RunOnWorker([this] { RunSingleKeyword(); });
    ExpectKeywordError();
    EXPECT_EQ(market.RequestsFor("/Search").size(), 2u);  // each half asked once, nothing more
}

TEST_F(HostileNetworkTest, RedirectWithinTheMarketplaceIsFollowedNamingTheSearch) {
    market.Serve("/Search", testing::Redirect(302, "/moved"));
    market.Serve("/moved", HtmlReply(testing::SearchResultPage({{"1", "甲"}, {"2", "目标"}})));
    window->Put("编辑框4", "目标");
    RunOnWorker([this] { RunSingleKeyword(); });
    EXPECT_EQ(window->Text("编辑框5"), "在第1页的2位,单击查排名");
    const auto searches = market.RequestsFor("/Search");
    const auto moved = market.RequestsFor("/moved");
    ASSERT_EQ(moved.size(), 2u);
    ASSERT_EQ(searches.size(), 2u);
    EXPECT_EQ(testing::HeaderValue(moved[0], "Referer"), market.BaseUrl() + searches[0].target);
}

TEST_F(HostileNetworkTest, TypedCategoryAddressOnItsOwnHostMayRedirectThereOnly) {
    FakeMarketplace shop;
    FakeMarketplace elsewhere;
    shop.Serve("/list.html", testing::Redirect(302, "/list2.html"));
    shop.Serve("/list2.html", HtmlReply(testing::CategoryListPage({{"1", "目标"}})));
    window->Put("编辑框6", shop.BaseUrl() + "/list.html?cat=1");
    window->Put("编辑框8", "目标");
    RunOnWorker([this] { RunSingleCategory(); });
    EXPECT_EQ(window->Text("编辑框9"), "在第1页的1位,单击查排名");

    shop.Serve("/list.html", testing::Redirect(302, elsewhere.BaseUrl() + "/list2.html"));
    elsewhere.Serve("/list2.html", HtmlReply(testing::CategoryListPage({{"1", "目标"}})));
    RunOnWorker([this] { RunSingleCategory(); });
    EXPECT_EQ(window->Text("编辑框9"), kNoProduct);
    EXPECT_TRUE(elsewhere.Requests().empty());
}

TEST_F(HostileNetworkTest, PageCompressedTwiceIsReadAsThePage) {
    const std::string page = testing::SearchResultPage({{"1", "甲"}, {"2", "目标"}});
    HttpReply twice = HtmlReply(testing::GzipEncode(testing::GzipEncode(page)));
    twice.headers.emplace_back("Content-Encoding", "gzip, gzip");
    market.Serve("/Search", twice);
    window->Put("编辑框4", "目标");
    RunOnWorker([this] { RunSingleKeyword(); });
    EXPECT_EQ(window->Text("编辑框5"), "在第1页的2位,单击查排名");
}

TEST_F(HostileNetworkTest, PageUnderAnUnknownCodingIsNotReadAsThePage) {
    HttpReply coded = HtmlReply(testing::SearchResultPage({{"1", "目标"}}));
    coded.headers.emplace_back("Content-Encoding", "br");
    market.Serve("/Search", coded);
    window->Put("编辑框4", "目标");
    RunOnWorker([this] { RunSingleKeyword(); });
    ExpectKeywordError();
}

}  // namespace
}  // namespace velmora::ranking
