// Queries run on worker threads, as the program runs them, while the test's
// thread plays the window: it presses stop, closes the program, or starts
// other queries at the same time.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/rank_tabs/category_tab.h"
#include "app/rank_tabs/keyword_tab.h"
#include "marketplace_double/fake_pages.h"
#include "marketplace_double/replies.h"
#include "tests/support/clicked_query.h"
#include "tests/support/query_fixture.h"
#include "titles/hot_words.h"
#include "web/http_client.h"

namespace velmora::testing {
namespace {

using namespace std::chrono_literals;

// Holds a reply back until the test has done what it wants meanwhile.
class Gate {
  public:
    void Wait() {
        std::unique_lock lock(mutex_);
        opened_.wait(lock, [this] { return open_; });
    }
    void Open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
};

HttpReply Silence() {
    HttpReply reply = HtmlReply("");
    reply.delivery = Delivery::NeverAnswer;
    return reply;
}

class WorkerThreadsTest : public QueryFixture {
  protected:
    ~WorkerThreadsTest() override { gate->Open(); }  // never leave a handler waiting

    std::vector<std::string> RequestedPages(const std::string& path) const {
        std::vector<std::string> pages;
        for (const auto& request : market.RequestsFor(path)) {
            pages.push_back(QueryValue(request, "page"));
        }
        return pages;
    }

    // Only the fetch of the program's own client can end a fetch that is never
    // answered, and only the program's closing can end it early.
    void UsePatientClient() {
        web::HttpClientOptions options;
        options.cancel = &context->Session().Closing();
        context->Session().SetHttpClient(std::make_shared<web::HttpClient>(options));
    }

    // What the window does when the program closes, from the window's thread.
    void CloseProgram() {
        window->BeginClosing();
        context->Session().Closing().Cancel();
    }

    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
};

TEST_F(WorkerThreadsTest, KeywordWalkStoppedFromTheWindowThreadFinishesTheCurrentPage) {
    // The second half of user page 1 waits until stop has been pressed.
    market.Handle("/Search", [gate = gate](const ReceivedRequest& request) {
        const std::string page = QueryValue(request, "page");
        if (page == "2") {
            gate->Wait();
        }
        return HtmlReply(SearchResultPage(Products(std::stoi(page), 3)));
    });
    window->Put("编辑框3", "50");
    window->Put("编辑框4", "不存在");
    app::ReserveKeywordTab(*window);
    std::thread worker([this] { app::RunKeywordWalk(*context); });

    EXPECT_TRUE(market.WaitForRequests(2, 60s));
    context->keywordWalkActive = 0;  // the stop button
    gate->Open();
    worker.join();

    EXPECT_EQ(RequestedPages("/Search"), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(window->Text("编辑框5"), "第1页没有找到你的产品！");
    EXPECT_EQ(window->Rows("超级列表框1").size(), 6u);
    EXPECT_EQ(context->pageRowCount.load(), 6);
    EXPECT_TRUE(window->Enabled("按钮1"));
    EXPECT_TRUE(window->Enabled("按钮4"));
}

TEST_F(WorkerThreadsTest, CategoryWalkStoppedFromTheWindowThreadFinishesTheCurrentPage) {
    market.Handle("/list.html", [gate = gate](const ReceivedRequest& request) {
        const std::string page = QueryValue(request, "page");
        if (page == "2") {
            gate->Wait();
        }
        return HtmlReply(CategoryListPage(Products(std::stoi(page), 4)));
    });
    window->Put("编辑框6", market.BaseUrl() + "/list.html?cat=1");
    window->Put("编辑框10", "50");
    window->Put("编辑框8", "不存在");
    ASSERT_TRUE(app::CategoryWalkMayStart(*window));
    app::ReserveCategoryTab(*window);
    std::thread worker([this] { app::RunCategoryWalk(*context); });

    EXPECT_TRUE(market.WaitForRequests(2, 60s));
    context->categoryWalkActive = 0;
    gate->Open();
    worker.join();

    EXPECT_EQ(RequestedPages("/list.html"), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(window->Text("编辑框9"), "在第2页没有找到你的产品！");
    EXPECT_EQ(window->Rows("超级列表框2").size(), 4u);
    EXPECT_TRUE(window->Enabled("按钮8"));
    EXPECT_TRUE(window->Enabled("按钮9"));
}

TEST_F(WorkerThreadsTest, ClosingCutsOffASinglePageQueryWaitingForItsPage) {
    UsePatientClient();
    market.Serve("/Search", Silence());
    window->Put("编辑框5", "before");
    app::ReserveKeywordTab(*window);
    auto query =
        std::async(std::launch::async, [this] { app::RunSinglePageKeywordQuery(*context); });

    EXPECT_TRUE(market.WaitForRequests(1, 60s));
    CloseProgram();
    ASSERT_EQ(query.wait_for(60s), std::future_status::ready);  // watchdog, not a timing claim
    query.get();

    // The second half of the page is not asked for, and the closed window is left alone.
    EXPECT_EQ(market.Requests().size(), 1u);
    EXPECT_EQ(window->Text("编辑框5"), "before");
    EXPECT_TRUE(window->Rows("超级列表框1").empty());
}

TEST_F(WorkerThreadsTest, ClosingCutsOffAKeywordWalkWaitingForItsSecondPage) {
    UsePatientClient();
    market.Handle("/Search", [](const ReceivedRequest& request) {
        const int page = std::stoi(QueryValue(request, "page"));
        return page <= 2 ? HtmlReply(SearchResultPage(Products(page, 2))) : Silence();
    });
    window->Put("编辑框4", "不存在");
    app::ReserveKeywordTab(*window);
    auto walk = std::async(std::launch::async, [this] { app::RunKeywordWalk(*context); });

    EXPECT_TRUE(market.WaitForRequests(3, 60s));
    CloseProgram();
    ASSERT_EQ(walk.wait_for(60s), std::future_status::ready);  // watchdog, not a timing claim
    walk.get();

    EXPECT_EQ(RequestedPages("/Search"), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(window->Text("编辑框5"), "第1页没有找到你的产品！");
}

TEST_F(WorkerThreadsTest, ClosingCutsOffAHotWordQueryWaitingForSuggestions) {
    UsePatientClient();
    market.Serve("/", Silence());
    market.Serve("/relationalSearch", HtmlReply("手机壳*手机膜", "text/plain"));
    window->Put("编辑框16", "手机壳");
    titles::ReserveHotWords(*window);
    auto query = std::async(std::launch::async, [this] { titles::RunHotWords(*context); });

    EXPECT_TRUE(market.WaitForRequests(1, 60s));
    CloseProgram();
    ASSERT_EQ(query.wait_for(60s), std::future_status::ready);  // watchdog, not a timing claim
    query.get();

    // The related words are not fetched once the program is closing.
    EXPECT_EQ(market.Requests().size(), 1u);
    EXPECT_EQ(window->Text("编辑框17"), "手机壳   (查询词)\r\n");
    EXPECT_EQ(window->Text("编辑框14"), "");
}

TEST_F(WorkerThreadsTest, BothWalksAndAHotWordQueryRunAtOnceOnOneClientAndWindow) {
    std::map<int, std::vector<FakeProduct>> searchPages;
    for (int p = 1; p <= 6; ++p) {
        searchPages[p] = Products(p, 5);
    }
    searchPages[4][2].titleHtml = "<em>目标</em> 手机壳";
    ServeSearchPages(searchPages);
    std::map<int, std::vector<FakeProduct>> listPages;
    for (int p = 1; p <= 4; ++p) {
        listPages[p] = Products(p, 6);
    }
    ServeCategoryPages(listPages);
    market.Serve("/", HtmlReply(SuggestionReply({{"12", "手机壳 华为"}})));
    market.Serve("/relationalSearch", HtmlReply("手机膜*充电宝", "text/plain"));
    window->Put("编辑框4", "目标 手机壳");
    window->Put("编辑框6", market.BaseUrl() + "/list.html?cat=1");
    window->Put("编辑框8", "3004");
    window->Select("单选框6");
    window->Put("编辑框16", "手机壳");
    app::ReserveKeywordTab(*window);
    app::ReserveCategoryTab(*window);
    titles::ReserveHotWords(*window);

    std::atomic<int> finished{0};
    std::vector<std::thread> workers;
    workers.emplace_back([&] {
        app::RunKeywordWalk(*context);
        ++finished;
    });
    workers.emplace_back([&] {
        app::RunCategoryWalk(*context);
        ++finished;
    });
    workers.emplace_back([&] {
        titles::RunHotWords(*context);
        ++finished;
    });
    // The window thread reads what the workers write while they run.
    while (finished < 3) {
        (void)context->pageRowCount.load();
        (void)window->Text("编辑框5");
        (void)window->Rows("超级列表框2");
        std::this_thread::yield();
    }
    for (std::thread& worker : workers) {
        worker.join();
    }

    EXPECT_EQ(window->Text("编辑框5"), "在第2页8位,单击查排名");
    EXPECT_EQ(window->Text("编辑框9"), "在第3页的4位,单击查排名");
    EXPECT_EQ(window->Text("编辑框17"), "手机壳   (查询词)\r\n手机壳 华为   (竞争指数:12)\r\n");
    EXPECT_EQ(window->Text("编辑框14"), "手机膜\r\n充电宝\r\n");
    EXPECT_TRUE(window->Enabled("按钮1") && window->Enabled("按钮4") && window->Enabled("按钮8") &&
                window->Enabled("按钮9") && window->Enabled("按钮10"));
}

}  // namespace
}  // namespace velmora::testing
