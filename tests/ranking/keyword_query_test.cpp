/*
 * Drives the keyword tab's single-page query, page buttons and multi-page walk against a
 * marketplace double and fake window controls. Each test checks the /Search requests, the hint in
 * 编辑框5, the rows of 超级列表框1 with pageRowCount, and whether 按钮1 and 按钮4 come back enabled. One user
 * page is two marketplace pages: page N in 编辑框2 fetches pages 2N-1 and 2N, and positions count
 * across both halves. A walk starts at user page 1 and keeps the keyword read at the click. It
 * stops at a match, the count in 编辑框3, a cleared keywordWalkActive, a closing session or a page
 * with no products.
 */
#include "app/rank_tabs/keyword_tab.h"

#include <gtest/gtest.h>

#include <ostream>

#include "marketplace_double/header_lookup.h"
#include "tests/support/clicked_query.h"
#include "tests/support/query_fixture.h"

namespace velmora::ranking {
namespace {

using namespace velmora::app;  // the tabs' queries under test

using testing::FakeProduct;
using testing::kNoProduct;
using testing::QueryFixture;

class KeywordQueryTest : public QueryFixture {
  protected:
    // Reserves the tab the way a click does; unlike the category walk, a keyword walk is reserved
    // and run with no start check, so its refusals happen inside RunKeywordWalk.
    void RunSingle() {
        ReserveKeywordTab(*window);
        RunSinglePageKeywordQuery(*context);
    }
    void RunWalk() {
        ReserveKeywordTab(*window);
        RunKeywordWalk(*context);
    }
    // Lists the page parameter of every /Search request in order; each user page adds two entries.
    std::vector<std::string> RequestedPages() const {
        std::vector<std::string> pages;
        for (const auto& request : market.RequestsFor("/Search")) {
            pages.push_back(QueryValue(request, "page"));
        }
        return pages;
    }
    void ExpectTabReleased() const {
        EXPECT_TRUE(window->Enabled("按钮1"));
        EXPECT_TRUE(window->Enabled("按钮4"));
    }
};

// orderRadio picks the sort; expectedQuery1 and expectedQuery2 are the two halves' query strings,
// and compressed says whether Accept-Encoding is sent.
struct AddressCase {
    const char* name;
    const char* orderRadio;
    std::string keyword;
    std::string pageBox;
    std::string expectedQuery1;
    std::string expectedQuery2;
    bool compressed;
};

// A failing case names itself.
inline void PrintTo(const AddressCase& c, std::ostream* os) {
    *os << c.name;
}

class SearchAddressTest : public KeywordQueryTest,
                          public ::testing::WithParamInterface<AddressCase> {};

TEST_P(SearchAddressTest, RequestsBothMarketplacePagesOfTheUserPage) {
    const auto& c = GetParam();
    window->Select(c.orderRadio);
    window->Put("编辑框1", c.keyword);
    window->Put("编辑框2", c.pageBox);
    RunSingle();
    const auto requests = market.RequestsFor("/Search");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target, "/Search?" + c.expectedQuery1);
    EXPECT_EQ(requests[1].target, "/Search?" + c.expectedQuery2);
    // Both halves must agree: the relevance form asks for a compressed reply and the sales form
    // does not.
    for (const auto& request : requests) {
        EXPECT_EQ(testing::HeaderValue(request, "Accept-Encoding").has_value(), c.compressed);
    }
}

// The fixed middle of the sales-ordered address, shared by the sales cases; the marketplace page
// number follows it.
const std::string kSalesMiddle =
    "&enc=utf-8&qr=&qrst=UNEXPAND&et=&rt=1&sttr=1&click=&psort=3&page=";

// Page N maps to 2N-1 and 2N: 3 gives 5 and 6, 0 gives -1 and 0, and -2 gives -5 and -4. The text
// 2.7 is truncated to 2 and gives 3 and 4, while x reads as 0. The keyword is percent-encoded as
// UTF-8, with _ escaped too, as %5F.
INSTANTIATE_TEST_SUITE_P(
    Cases, SearchAddressTest,
    ::testing::Values(
        AddressCase{"RelevancePage1", "单选框1", "手机", "1",
                    "keyword=%E6%89%8B%E6%9C%BA&enc=utf-8&page=1",
                    "keyword=%E6%89%8B%E6%9C%BA&enc=utf-8&page=2", true},
        AddressCase{"SalesPage3", "单选框2", "abc", "3", "keyword=abc" + kSalesMiddle + "5",
                    "keyword=abc" + kSalesMiddle + "6", false},
        AddressCase{"PageZero", "单选框1", "a", "0", "keyword=a&enc=utf-8&page=-1",
                    "keyword=a&enc=utf-8&page=0", true},
        AddressCase{"NegativePage", "单选框2", "a", "-2", "keyword=a" + kSalesMiddle + "-5",
                    "keyword=a" + kSalesMiddle + "-4", false},
        AddressCase{"FractionTruncated", "单选框1", "a", "2.7", "keyword=a&enc=utf-8&page=3",
                    "keyword=a&enc=utf-8&page=4", true},
        AddressCase{"NotANumberIsZero", "单选框1", "a", "x", "keyword=a&enc=utf-8&page=-1",
                    "keyword=a&enc=utf-8&page=0", true},
        AddressCase{"EmptyKeyword", "单选框1", "", "1", "keyword=&enc=utf-8&page=1",
                    "keyword=&enc=utf-8&page=2", true},
        AddressCase{"UnsafeCharacters", "单选框1", "a b&c/d_e", "1",
                    "keyword=a%20b%26c%2Fd%5Fe&enc=utf-8&page=1",
                    "keyword=a%20b%26c%2Fd%5Fe&enc=utf-8&page=2", true}),
    [](const auto& info) { return info.param.name; });

// Page 1 holds two products and page 2 starts with the target, so the target is third on user page
// 1; its title's tags and tab are dropped before matching.
TEST_F(KeywordQueryTest, FindsTheProductThirdOnPageOne) {
    auto page1 = Products(1, 2);
    auto page2 = Products(2, 2);
    page2[0].titleHtml = "<em>目标</em>\t手机壳";
    ServeSearchPages({{1, page1}, {2, page2}});
    window->Put("编辑框4", "目标手机壳");
    RunSingle();
    EXPECT_EQ(window->Text("编辑框5"), "在第1页的3位,单击查排名");
    const auto rows = window->Rows("超级列表框1");
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[2], (std::vector<std::string>{"3", "目标手机壳", "//item.jd.com/2001.html"}));
    EXPECT_EQ(rows[3][0], "4");  // products after the match are listed too
    EXPECT_EQ(context->pageRowCount.load(), 4);
    ExpectTabReleased();
    // The page reaches the window in one piece: its hint is written once.
    EXPECT_EQ(window->TextsWritten("编辑框5").size(), 1u);
}

// With 单选框4 selected the condition is looked for in the link, so 200 matches SKU 2001, the first
// product after page 1's three.
TEST_F(KeywordQueryTest, SkuMatchingSearchesTheLink) {
    ServeSearchPages({{1, Products(1, 3)}, {2, Products(2, 3)}});
    window->Select("单选框4");
    window->Put("编辑框4", "200");  // inside SKU 2001
    RunSingle();
    EXPECT_EQ(window->Text("编辑框5"), "在第1页的4位,单击查排名");
}

// 2.5 fetches pages 3 and 4 just as 2 would, yet the hint repeats 2.5. All three rows are still
// listed when nothing matches.
TEST_F(KeywordQueryTest, NotFoundRepeatsThePageBoxTextAsTyped) {
    ServeSearchPages({{3, Products(3, 2)}, {4, Products(4, 1)}});
    window->Put("编辑框2", "2.5");
    window->Put("编辑框4", "不存在");
    RunSingle();
    EXPECT_EQ(window->Text("编辑框5"), "在第2.5页没有找到你的产品！");
    EXPECT_EQ(window->Rows("超级列表框1").size(), 3u);
}

// An empty condition matches the first product listed.
TEST_F(KeywordQueryTest, EmptyConditionNamesTheFirstProduct) {
    ServeSearchPages({{1, Products(1, 2)}});
    RunSingle();
    EXPECT_EQ(window->Text("编辑框5"), "在第1页的1位,单击查排名");
}

// A close without a reply counts as a failed page: the error hint, an emptied list and a row count
// of 0.
TEST_F(KeywordQueryTest, MarketplaceFailingGivesTheErrorAndAnEmptyList) {
    window->AddRow("超级列表框1", {"1", "old", "old"});
    testing::HttpReply broken;
    broken.delivery = testing::Delivery::CloseWithoutReply;
    market.Serve("/Search", broken);
    RunSingle();
    EXPECT_EQ(window->Text("编辑框5"), kNoProduct);
    EXPECT_TRUE(window->Rows("超级列表框1").empty());
    EXPECT_EQ(context->pageRowCount.load(), 0);
    ExpectTabReleased();
}

// Steps move by one and keep fractions, so 2.5 up gives 3.5, and an empty box steps up to 1. A
// step that would end below 1 shows one message and sets the box to 1, as 1 down and 0.5 down do.
// No step fetches anything.
TEST_F(KeywordQueryTest, PageButtonsStepAndRefuseToGoBelowOne) {
    struct Step {
        std::string before;
        bool up;
        std::string after;
        bool message;
    };
    for (const Step& step : {Step{"1", false, "1", true}, Step{"5", false, "4", false},
                             Step{"", true, "1", false}, Step{"2.5", true, "3.5", false},
                             Step{"0.5", false, "1", true}, Step{"99", true, "100", false}}) {
        window->Put("编辑框2", step.before);
        // Counting messages before each step keeps that step's check apart from earlier ones.
        const std::size_t messagesBefore = window->Messages().size();
        step.up ? StepPageUp(*window, "编辑框2") : StepPageDown(*window, "编辑框2");
        EXPECT_EQ(window->Text("编辑框2"), step.after) << step.before;
        const auto messages = window->Messages();
        ASSERT_EQ(messages.size(), messagesBefore + (step.message ? 1 : 0)) << step.before;
        if (step.message) {
            EXPECT_EQ(messages.back().title, "信息：");
            EXPECT_EQ(messages.back().text, "默认页码不能小于0！");
        }
    }
    EXPECT_TRUE(market.Requests().empty());
}

// Eight marketplace pages of four, with the target first on marketplace page 6. User page 3 covers
// pages 5 and 6, so the target is 4 + 1 = 5th. The 9 in the box is ignored: the walk runs from
// page 1 and writes 3 back. The walk's hint has no 的, unlike the single-page hint.
TEST_F(KeywordQueryTest, WalkFindsTheProductAtPositionFiveOfPageThree) {
    std::map<int, std::vector<FakeProduct>> pages;
    for (int p = 1; p <= 8; ++p) {
        pages[p] = Products(p, 4);
    }
    pages[6][0].titleHtml = "<em>目标</em> 手机壳";
    ServeSearchPages(pages);
    window->Put("编辑框2", "9");
    window->Put("编辑框4", "目标 手机壳");
    RunWalk();
    EXPECT_EQ(window->Text("编辑框5"), "在第3页5位,单击查排名");
    EXPECT_EQ(window->Text("编辑框2"), "3");
    EXPECT_EQ(RequestedPages(), (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
    const auto rows = window->Rows("超级列表框1");
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[4][1], "目标 手机壳");
    EXPECT_EQ(context->pageRowCount.load(), 8);
    // A long pause before each user page and a short one between its halves.
    const auto pauses = Pauses();
    // Six pauses for three user pages. The even entries, before each page, lie between 1100 and
    // 1800; the odd ones, between halves, lie between 1 and 1000.
    ASSERT_EQ(pauses.size(), 6u);
    for (std::size_t i = 0; i < pauses.size(); i += 2) {
        EXPECT_GE(pauses[i], 1100);
        EXPECT_LE(pauses[i], 1800);
        EXPECT_GE(pauses[i + 1], 1);
        EXPECT_LE(pauses[i + 1], 1000);
    }
    ExpectTabReleased();
}

// A count of 2 in 编辑框3 stops the walk after four requests. The list shows user page 2, whose first
// product is SKU 3001. This hint starts without 在.
TEST_F(KeywordQueryTest, WalkEndsAtThePageCount) {
    std::map<int, std::vector<FakeProduct>> pages;
    for (int p = 1; p <= 6; ++p) {
        pages[p] = Products(p, 2);
    }
    ServeSearchPages(pages);
    window->Put("编辑框3", "2");
    window->Put("编辑框4", "不存在");
    RunWalk();
    EXPECT_EQ(window->Text("编辑框5"), "第2页没有找到你的产品！");
    EXPECT_EQ(window->Text("编辑框2"), "2");
    EXPECT_EQ(RequestedPages().size(), 4u);
    EXPECT_EQ(window->Rows("超级列表框1")[0][2], "//item.jd.com/3001.html");
}

// Request 7 is user page 4's first half. Clearing keywordWalkActive there still lets page 4 finish
// with its second request and four rows, and the flag stays cleared.
TEST_F(KeywordQueryTest, WalkStoppedDuringPageFourFinishesThatPage) {
    std::map<int, std::vector<FakeProduct>> pages;
    for (int p = 1; p <= 20; ++p) {
        pages[p] = Products(p, 2);
    }
    ServeSearchPages(pages);
    // The seller clicks stop while user page 4 is being fetched.
    window->SetObserver([this](const testing::FakeControls::Call&) {
        if (market.RequestsFor("/Search").size() >= 7) {
            context->keywordWalkActive = 0;
        }
    });
    window->Put("编辑框4", "不存在");
    RunWalk();
    EXPECT_EQ(window->Text("编辑框5"), "第4页没有找到你的产品！");
    EXPECT_EQ(window->Text("编辑框2"), "4");
    EXPECT_EQ(RequestedPages().size(), 8u);
    EXPECT_EQ(window->Rows("超级列表框1").size(), 4u);
    EXPECT_EQ(context->keywordWalkActive.load(), 0);
}

// Only user page 1 has products; user page 2 comes back empty, ending the walk with the error hint
// and an empty list while the page box stays on 1.
TEST_F(KeywordQueryTest, WalkEndsOnAPageWithoutProducts) {
    ServeSearchPages({{1, Products(1, 2)}, {2, Products(2, 2)}});
    window->Put("编辑框2", "7");
    window->Put("编辑框4", "不存在");
    RunWalk();
    EXPECT_EQ(window->Text("编辑框5"), kNoProduct);
    EXPECT_TRUE(window->Rows("超级列表框1").empty());
    EXPECT_EQ(window->Text("编辑框2"), "1");  // the last page whose products were compared
    EXPECT_EQ(RequestedPages().size(), 4u);
    EXPECT_EQ(context->pageRowCount.load(), 0);
}

// The request is fixed at the click: a keyword edited mid-walk would make the
// rank belong to no search.
TEST_F(KeywordQueryTest, WalkKeepsTheKeywordItStartedWith) {
    std::map<int, std::vector<FakeProduct>> pages;
    for (int p = 1; p <= 4; ++p) {
        pages[p] = Products(p, 1);
    }
    ServeSearchPages(pages);
    window->Put("编辑框1", "old");
    window->Put("编辑框3", "2");
    window->Put("编辑框4", "不存在");
    // After the second request the keyword box changes; every later request must still send the
    // keyword read at the click.
    window->SetObserver([this](const testing::FakeControls::Call&) {
        if (market.RequestsFor("/Search").size() == 2) {
            window->Put("编辑框1", "new");
        }
    });
    RunWalk();
    const auto requests = market.RequestsFor("/Search");
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(QueryValue(requests[1], "keyword"), "old");
    EXPECT_EQ(QueryValue(requests[2], "keyword"), "old");
    EXPECT_EQ(QueryValue(requests[3], "keyword"), "old");
}

// None of 0, empty, -3 or abc is a usable count: nothing is fetched and the hint stays.
// pageRowCount, set to 9 first, is reset to 0.
TEST_F(KeywordQueryTest, WalkWithoutAPageCountFetchesNothing) {
    for (const std::string count : {"0", "", "-3", "abc"}) {
        window->Put("编辑框3", count);
        window->Put("编辑框5", "earlier");
        context->pageRowCount = 9;
        RunWalk();
        EXPECT_TRUE(market.Requests().empty()) << count;
        EXPECT_EQ(window->Text("编辑框5"), "earlier");
        EXPECT_EQ(context->pageRowCount.load(), 0);
        ExpectTabReleased();
    }
}

// The buttons are checked at the moment the rows are replaced, while the query still holds the
// tab.
TEST_F(KeywordQueryTest, ReservingTheTabGreysBothQueryButtonsUntilTheQueryEnds) {
    ServeSearchPages({{1, Products(1, 1)}});
    bool bothGreyDuringFetch = false;
    window->SetObserver([&](const testing::FakeControls::Call& call) {
        if (call.op == testing::FakeControls::Op::ReplaceRows) {
            bothGreyDuringFetch = !window->Enabled("按钮1") && !window->Enabled("按钮4");
        }
    });
    RunSingle();
    EXPECT_TRUE(bothGreyDuringFetch);
    ExpectTabReleased();
}

// productCounts is keyed by marketplace page, not by user page.
struct KeywordCapCase {
    const char* name;
    bool walk;
    // Products per marketplace page; the last one of the last page is the seller's.
    std::map<int, int> productCounts;
    std::string expectedHint;
    std::size_t expectedRows;
    std::size_t expectedRequests;
    std::string expectedPageBox;
};

// A failing case names itself.
inline void PrintTo(const KeywordCapCase& c, std::ostream* os) {
    *os << c.name;
}

class KeywordCapTest : public KeywordQueryTest,
                       public ::testing::WithParamInterface<KeywordCapCase> {};

// The 1000 cap applies to each marketplace page on its own. A half over it fails the whole user
// page, even when the target is in the other half, while two halves of 700 together give position
// 1400.
TEST_P(KeywordCapTest, AMarketplacePagePastTheCapYieldsNoProduct) {
    const auto& c = GetParam();
    std::map<int, std::vector<FakeProduct>> pages;
    for (const auto& [page, count] : c.productCounts) {
        pages[page] = Products(page, count);
    }
    // std::map orders by key, so rbegin is the highest marketplace page, and its last product is
    // the target.
    pages.rbegin()->second.back().titleHtml = "目标";
    ServeSearchPages(pages);
    window->Put("编辑框3", "3");
    window->Put("编辑框4", "目标");
    c.walk ? RunWalk() : RunSingle();
    EXPECT_EQ(window->Text("编辑框5"), c.expectedHint);
    EXPECT_EQ(window->Rows("超级列表框1").size(), c.expectedRows);
    EXPECT_EQ(context->pageRowCount.load(), static_cast<int32_t>(c.expectedRows));
    EXPECT_EQ(RequestedPages().size(), c.expectedRequests);
    EXPECT_EQ(window->Text("编辑框2"), c.expectedPageBox);
    ExpectTabReleased();
}

// In the walk cases, marketplace pages 3 and 4 form user page 2. A target at the end of page 4 is
// 1000 + 2 = 1002nd. A 1001-product page 4 ends the walk with the box left on user page 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeywordCapTest,
    ::testing::Values(
        KeywordCapCase{"FirstHalfAtTheCap",
                       false,
                       {{1, 1000}, {2, 2}},
                       "在第1页的1002位,单击查排名",
                       1002,
                       2,
                       "1"},
        KeywordCapCase{"FirstHalfPastTheCap", false, {{1, 1001}, {2, 2}}, kNoProduct, 0, 2, "1"},
        KeywordCapCase{"SecondHalfPastTheCap", false, {{1, 2}, {2, 1001}}, kNoProduct, 0, 2, "1"},
        KeywordCapCase{"HalvesPastTheCapOnlyTogether",
                       false,
                       {{1, 700}, {2, 700}},
                       "在第1页的1400位,单击查排名",
                       1400,
                       2,
                       "1"},
        KeywordCapCase{"WalkFindsOnAPageAtTheCap",
                       true,
                       {{1, 2}, {2, 2}, {3, 1000}, {4, 2}},
                       "在第2页1002位,单击查排名",
                       1002,
                       4,
                       "2"},
        KeywordCapCase{"WalkEndsOnAPagePastTheCap",
                       true,
                       {{1, 2}, {2, 2}, {3, 2}, {4, 1001}},
                       kNoProduct,
                       0,
                       4,
                       "1"}),
    [](const auto& info) { return info.param.name; });

// Cancelling the session's Closing() after the second request lets user page 1 finish. The pause
// before user page 2 then ends the walk with no further request.
TEST_F(KeywordQueryTest, ClosingProgramEndsTheWalkAtItsNextPause) {
    std::map<int, std::vector<FakeProduct>> pages;
    for (int p = 1; p <= 10; ++p) {
        pages[p] = Products(p, 1);
    }
    ServeSearchPages(pages);
    window->Put("编辑框4", "不存在");
    window->SetObserver([this](const testing::FakeControls::Call&) {
        if (market.RequestsFor("/Search").size() == 2) {
            context->Session().Closing().Cancel();
        }
    });
    RunWalk();
    EXPECT_EQ(RequestedPages().size(), 2u);
}

}  // namespace
}  // namespace velmora::ranking
