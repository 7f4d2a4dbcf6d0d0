/*
 * Drives the category tab's single-page query and its multi-page walk against a marketplace double
 * and fake window controls. Each test serves list pages through the fixture, types into edit boxes
 * with Put, runs one of the helpers below and reads back four things: the requests sent, the hint
 * in 编辑框9, the rows of 超级列表框2 with the shared pageRowCount, and whether 按钮8 and 按钮9 are enabled
 * again. A single page fetches only the page typed in 编辑框7. A walk starts at page 1 and goes on
 * until a match, the count in 编辑框10, a stop, or a page with no products. Parameterized cases pin
 * the per-page product cap for both paths.
 */
#include "app/rank_tabs/category_tab.h"

#include <gtest/gtest.h>

#include <ostream>

#include "marketplace_double/header_lookup.h"
#include "marketplace_double/replies.h"
#include "tests/support/clicked_query.h"
#include "tests/support/query_fixture.h"

namespace velmora::ranking {
namespace {

using namespace velmora::app;  // the tabs' queries under test

using testing::FakeProduct;
using testing::kNoProduct;
using testing::QueryFixture;

class CategoryQueryTest : public QueryFixture {
  protected:
    // Reserves the tab before the query, as a click would; the query itself must release it again,
    // which ExpectTabReleased checks.
    void RunSingle() {
        ReserveCategoryTab(*window);
        RunSinglePageCategoryQuery(*context);
    }
    // When CategoryWalkMayStart refuses, the tab is never reserved and no walk runs, so the
    // refusal tests see no request at all.
    void RunWalk() {
        if (CategoryWalkMayStart(*window)) {
            ReserveCategoryTab(*window);
            RunCategoryWalk(*context);
        }
    }
    // Lists the page parameter of every /list.html request in the order sent, so a walk's path
    // compares as strings such as 1, 2, 3.
    std::vector<std::string> RequestedPages() const {
        std::vector<std::string> pages;
        for (const auto& request : market.RequestsFor("/list.html")) {
            pages.push_back(QueryValue(request, "page"));
        }
        return pages;
    }
    // Both category buttons must be enabled again after every ending: found, not found, failed or
    // refused.
    void ExpectTabReleased() const {
        EXPECT_TRUE(window->Enabled("按钮8"));
        EXPECT_TRUE(window->Enabled("按钮9"));
    }
    // Products(p, n) numbers SKUs from p*1000+1, so page 3 row 12 is SKU 3012 and page 4 starts
    // with 4001.
    std::map<int, std::vector<FakeProduct>> Pages(int count, int perPage) const {
        std::map<int, std::vector<FakeProduct>> pages;
        for (int p = 1; p <= count; ++p) {
            pages[p] = Products(p, perPage);
        }
        return pages;
    }
};

// The single-page query sends the page box text unchanged as page= and asks for no compressed
// body; after a match the page box keeps what was typed.
TEST_F(CategoryQueryTest, SinglePageFetchesTheTypedAddressWithThePageBoxText) {
    ServeCategoryPages(Pages(3, 2));
    window->Put("编辑框7", "2");
    window->Put("编辑框8", "2-2");
    RunSingle();
    const auto requests = market.RequestsFor("/list.html");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/list.html?cat=1315,1342,9736&page=2");
    EXPECT_FALSE(testing::HeaderValue(requests[0], "Accept-Encoding").has_value());
    EXPECT_EQ(window->Text("编辑框9"), "在第2页的2位,单击查排名");
    EXPECT_EQ(window->Rows("超级列表框2").size(), 2u);
    EXPECT_EQ(context->pageRowCount.load(), 2);
    EXPECT_EQ(window->Text("编辑框7"), "2");
    ExpectTabReleased();
}

// An empty page box is not turned into a number: the request ends in page= with nothing after it,
// and the hint leaves its page slot empty.
TEST_F(CategoryQueryTest, SinglePageWithAnEmptyPageBoxSendsAnEmptyPageNumber) {
    ServeCategoryPages({{0, Products(1, 1)}});
    window->Put("编辑框7", "");
    window->Put("编辑框8", "不存在");
    RunSingle();
    EXPECT_EQ(market.RequestsFor("/list.html").at(0).target, "/list.html?cat=1315,1342,9736&page=");
    EXPECT_EQ(window->Text("编辑框9"), "在第页没有找到你的产品！");
}

// The title's tabs and newlines are dropped, &amp; is read as &, and the promo-words element is
// left out, so the plain condition matches the second product and its row shows that text.
TEST_F(CategoryQueryTest, TitlesReadAsOnKeywordPagesAndSideBoxesDoNotCount) {
    auto products = Products(1, 2);
    products[1].titleHtml =
        "\n\t<em>带\t制表符</em> &amp; 换行\n\t<i class=\"promo-words\">特惠</i>";
    ServeCategoryPages({{1, products}});
    window->Put("编辑框8", "带制表符 & 换行");
    RunSingle();
    EXPECT_EQ(window->Text("编辑框9"), "在第1页的2位,单击查排名");
    const auto rows = window->Rows("超级列表框2");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][1], "带制表符 & 换行");
}

// A page with a product list but without the section the query reads is an error: rows already in
// the list are cleared and pageRowCount drops to 0.
TEST_F(CategoryQueryTest, PageWithoutTheSectionGivesTheError) {
    market.Serve("/list.html",
                 testing::HtmlReply("<html><ul class=\"list-h\"><div class=\"p-name\">"
                                    "<a href=\"x\">y</a></ul></html>"));
    window->AddRow("超级列表框2", {"1", "old", "old"});
    RunSingle();
    EXPECT_EQ(window->Text("编辑框9"), kNoProduct);
    EXPECT_TRUE(window->Rows("超级列表框2").empty());
    EXPECT_EQ(context->pageRowCount.load(), 0);
    ExpectTabReleased();
}

// A match on the first page stops the walk at once and writes that page back into 編辑框7.
TEST_F(CategoryQueryTest, WalkFindsOnPageOneWithOneRequestOnly) {
    ServeCategoryPages(Pages(5, 3));
    window->Put("编辑框8", "1-3");
    RunWalk();
    EXPECT_EQ(RequestedPages(), std::vector<std::string>{"1"});
    EXPECT_EQ(window->Text("编辑框9"), "在第1页的3位,单击查排名");
    EXPECT_EQ(window->Text("编辑框7"), "1");
    ExpectTabReleased();
}

// The 9 in the page box is ignored because the walk starts at page 1. The list keeps only page 3's
// 60 rows.
TEST_F(CategoryQueryTest, WalkFindsOnPageThreeAtRowTwelvePausingBeforeEachPage) {
    ServeCategoryPages(Pages(6, 60));
    window->Put("编辑框7", "9");
    window->Select("单选框6");
    window->Put("编辑框8", "3012");  // SKU of page 3, row 12
    RunWalk();
    EXPECT_EQ(RequestedPages(), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(window->Text("编辑框9"), "在第3页的12位,单击查排名");
    EXPECT_EQ(window->Text("编辑框7"), "3");
    EXPECT_EQ(window->Rows("超级列表框2").size(), 60u);
    EXPECT_EQ(context->pageRowCount.load(), 60);
    // Paced as a keyword walk is: the list host answers an unpaced walk with
    // its rate-limit page.
    const auto pauses = Pauses();
    // One pause per page, the first page included, each between 1100 and 1800.
    ASSERT_EQ(pauses.size(), 3u);
    for (const int64_t pause : pauses) {
        EXPECT_GE(pause, 1100);
        EXPECT_LE(pause, 1800);
    }
}

// 编辑框10 limits the walk to 4 pages; the list and page box are left on the last page walked, whose
// first SKU is 4001.
TEST_F(CategoryQueryTest, WalkEndsAtThePageCount) {
    ServeCategoryPages(Pages(6, 2));
    window->Put("编辑框10", "4");
    window->Put("编辑框8", "不存在");
    RunWalk();
    EXPECT_EQ(RequestedPages().size(), 4u);
    EXPECT_EQ(window->Text("编辑框9"), "在第4页没有找到你的产品！");
    EXPECT_EQ(window->Text("编辑框7"), "4");
    EXPECT_EQ(window->Rows("超级列表框2")[0][2], "//item.jd.com/4001.html");
}

// The observer runs on every control call and clears categoryWalkActive once the third request has
// gone out; the walk still shows page 3 in full before it stops.
TEST_F(CategoryQueryTest, WalkStoppedDuringPageThreeFinishesThatPage) {
    ServeCategoryPages(Pages(50, 2));
    window->Put("编辑框8", "不存在");
    window->SetObserver([this](const testing::FakeControls::Call&) {
        if (market.RequestsFor("/list.html").size() >= 3) {
            context->categoryWalkActive = 0;
        }
    });
    RunWalk();
    EXPECT_EQ(RequestedPages().size(), 3u);
    EXPECT_EQ(window->Text("编辑框9"), "在第3页没有找到你的产品！");
    EXPECT_EQ(window->Text("编辑框7"), "3");
    EXPECT_EQ(window->Rows("超级列表框2").size(), 2u);
}

// Only pages 1 and 2 have products, so page 3 ends the walk with the error hint and an empty list,
// while the page box falls back to 2, the last page that had products.
TEST_F(CategoryQueryTest, WalkEndsOnAPagePastTheEnd) {
    ServeCategoryPages(Pages(2, 2));
    window->Put("编辑框7", "8");
    window->Put("编辑框8", "不存在");
    RunWalk();
    EXPECT_EQ(RequestedPages().size(), 3u);
    EXPECT_EQ(window->Text("编辑框9"), kNoProduct);
    EXPECT_EQ(window->Text("编辑框7"), "2");
    EXPECT_TRUE(window->Rows("超级列表框2").empty());
}

// An empty condition is refused before any request, with exactly one message.
TEST_F(CategoryQueryTest, WalkWithoutAConditionIsRefusedWithoutARequest) {
    ServeCategoryPages(Pages(2, 2));
    window->Put("编辑框8", "");
    RunWalk();
    EXPECT_TRUE(market.Requests().empty());
    ASSERT_EQ(window->Messages().size(), 1u);
    EXPECT_EQ(window->Messages()[0].title, "信息：");
    EXPECT_EQ(window->Messages()[0].text, "请先输入匹配条件后再进行多页查询!");
    ExpectTabReleased();
}

// One cap case: walk picks RunWalk over RunSingle, and each expected field is checked after the
// run.
struct CategoryCapCase {
    const char* name;
    bool walk;
    // Products per list page; the last one of the last page is the seller's.
    std::map<int, int> productCounts;
    std::string expectedHint;
    std::size_t expectedRows;
    std::size_t expectedRequests;
    std::string expectedPageBox;
};

// A failing case names itself.
inline void PrintTo(const CategoryCapCase& c, std::ostream* os) {
    *os << c.name;
}

class CategoryCapTest : public CategoryQueryTest,
                        public ::testing::WithParamInterface<CategoryCapCase> {};

// The seller's product is the last one of the highest-numbered page, so a 1000-product page puts
// it at position 1000 and a 1001-product page puts it past the cap.
TEST_P(CategoryCapTest, AListPagePastTheCapYieldsNoProduct) {
    const auto& c = GetParam();
    std::map<int, std::vector<FakeProduct>> pages;
    for (const auto& [page, count] : c.productCounts) {
        pages[page] = Products(page, count);
    }
    // std::map orders by key, so rbegin is the highest-numbered page.
    pages.rbegin()->second.back().titleHtml = "目标";
    ServeCategoryPages(pages);
    window->Put("编辑框10", "3");
    window->Put("编辑框8", "目标");
    c.walk ? RunWalk() : RunSingle();
    EXPECT_EQ(window->Text("编辑框9"), c.expectedHint);
    EXPECT_EQ(window->Rows("超级列表框2").size(), c.expectedRows);
    EXPECT_EQ(context->pageRowCount.load(), static_cast<int32_t>(c.expectedRows));
    EXPECT_EQ(RequestedPages().size(), c.expectedRequests);
    EXPECT_EQ(window->Text("编辑框7"), c.expectedPageBox);
    ExpectTabReleased();
}

// A page with more than 1000 products counts as having none. A single page then reports no
// product. A walk ends on that page with the page box left at the page before it: in the last
// case, pages 1 and 2 are requested and the box shows 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, CategoryCapTest,
    ::testing::Values(
        CategoryCapCase{
            "PageAtTheCap", false, {{1, 1000}}, "在第1页的1000位,单击查排名", 1000, 1, "1"},
        CategoryCapCase{"PagePastTheCap", false, {{1, 1001}}, kNoProduct, 0, 1, "1"},
        CategoryCapCase{"WalkFindsOnAPageAtTheCap",
                        true,
                        {{1, 2}, {2, 1000}},
                        "在第2页的1000位,单击查排名",
                        1000,
                        2,
                        "2"},
        CategoryCapCase{
            "WalkEndsOnAPagePastTheCap", true, {{1, 2}, {2, 1001}, {3, 2}}, kNoProduct, 0, 2, "1"}),
    [](const auto& info) { return info.param.name; });

// With a page count of 0 or empty, the walk fetches nothing and leaves the earlier hint and rows
// as they were. The row is cleared at the end of each pass so the next pass again starts with one.
TEST_F(CategoryQueryTest, WalkWithoutAPageCountFetchesNothing) {
    for (const std::string count : {"0", ""}) {
        window->Put("编辑框10", count);
        window->Put("编辑框8", "x");
        window->Put("编辑框9", "earlier");
        window->AddRow("超级列表框2", {"1", "kept", "kept"});
        RunWalk();
        EXPECT_TRUE(market.Requests().empty());
        EXPECT_EQ(window->Text("编辑框9"), "earlier");
        EXPECT_EQ(window->Rows("超级列表框2").size(), 1u);
        ExpectTabReleased();
        window->ClearRows("超级列表框2");
    }
}

}  // namespace
}  // namespace velmora::ranking
