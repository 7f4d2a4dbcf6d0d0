// The status line under the tabs: what it says for every kind of page and
// every reason a fetch fails, that it reaches the window with the page's hint
// and rows in one hand-off, and what it says once a walk has ended.
#include "app/rank_tabs/status_line.h"

#include <gtest/gtest.h>

#include <ostream>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/rank_tabs/category_tab.h"
#include "app/rank_tabs/keyword_tab.h"
#include "marketplace_double/replies.h"
#include "tests/support/clicked_query.h"
#include "tests/support/query_fixture.h"
#include "tests/support/short_limits.h"
#include "ui/control_names.h"

namespace velmora::ranking {
namespace {

using namespace velmora::app;  // the renderer under test

using testing::FakeControls;
using testing::FakeProduct;
using testing::HtmlReply;
using testing::HttpReply;
using testing::kNoProduct;

// Every status assertion reads and writes through this one control name.
constexpr std::string_view kStatus = ui::control::kStatusLine;

// The table checks below cover only the kinds listed here.
constexpr PageKind kAllKinds[] = {
    PageKind::Products,  PageKind::NoResults,   PageKind::SignIn,     PageKind::Verification,
    PageKind::RateLimit, PageKind::ScriptShell, PageKind::Unreadable, PageKind::Failed,
};

// Each reason the status line can name; None stands for a failure with no known cause.
constexpr FailureReason kAllReasons[] = {
    FailureReason::None,
    FailureReason::Timeout,
    FailureReason::Refused,
    FailureReason::Dns,
    FailureReason::Tls,
    FailureReason::TooLarge,
    FailureReason::TooManyProducts,
    FailureReason::OffMarketplaceRedirect,
    FailureReason::RedirectLoop,
    FailureReason::BadAddress,
    FailureReason::BadEncoding,
    FailureReason::Cancelled,
    FailureReason::Network,
    FailureReason::BrowserCrashed,
    FailureReason::Unsettled,
};

// Every page kind without products has its own words; a failed page speaks
// through its reason, and every reason has its own words too.
TEST(StatusLineTable, NamesEveryKindWithoutProductsAndEveryReasonOnce) {
    std::set<PageKind> kinds;
    // Kind and reason words share one set, so no kind and no reason may have the same words.
    std::set<std::string_view> texts;
    for (const KindText& entry : PageKindTexts()) {
        EXPECT_TRUE(kinds.insert(entry.kind).second) << PageKindName(entry.kind);
        EXPECT_TRUE(texts.insert(entry.text).second) << entry.text;
        // Looking up a kind must give the same words as its table entry.
        EXPECT_EQ(TextOfKind(entry.kind), entry.text);
    }
    for (PageKind kind : kAllKinds) {
        // Products speak through their counts and Failed through its reason, so neither has an
        // entry of its own.
        const bool expected = kind != PageKind::Products && kind != PageKind::Failed;
        EXPECT_EQ(kinds.count(kind), expected ? 1u : 0u) << PageKindName(kind);
    }
    std::set<FailureReason> reasons;
    for (const ReasonText& entry : FailureReasonTexts()) {
        EXPECT_TRUE(reasons.insert(entry.reason).second) << FailureReasonName(entry.reason);
        EXPECT_TRUE(texts.insert(entry.text).second) << entry.text;
        EXPECT_EQ(TextOfReason(entry.reason), entry.text);
    }
    for (FailureReason reason : kAllReasons) {
        // None has no words of its own; a failure without a reason gets generic words from
        // PageStatusText instead.
        EXPECT_EQ(reasons.count(reason), reason == FailureReason::None ? 0u : 1u)
            << FailureReasonName(reason);
    }
}

// The first `ads` of the `products` rows are ads. foundAd places the find at position 1, which is
// an ad place whenever ads > 0.
struct PageCase {
    const char* name;
    PageKind kind;
    FailureReason reason;
    int products;
    int ads;
    bool foundAd;
    std::string expected;
};

// A failing case names itself.
inline void PrintTo(const PageCase& c, std::ostream* os) {
    *os << c.name;
}

class StatusOfAPage : public ::testing::TestWithParam<PageCase> {};

// Sign-in is always at hand; the engine is offered after a page only a
// signed-in browser could read, and the way back while it reads.
TEST(StatusLinks, OfferWhatTheLastPageCallsFor) {
    // An empty kind means no page has been read yet. throughBrowser is true when the browser
    // engine read the last page.
    const struct {
        std::optional<PageKind> kind;
        bool throughBrowser;
        std::string links;
    } cases[] = {
        {std::nullopt, false, "<a href=\"sign-in\">登录京东</a>"},
        {PageKind::Products, false, "<a href=\"sign-in\">登录京东</a>"},
        {PageKind::SignIn, false,
         "<b><a href=\"sign-in\">登录京东</a></b>　<b><a href=\"browser\">改用浏览器读取</a></b>"},
        {PageKind::ScriptShell, false,
         "<a href=\"sign-in\">登录京东</a>　<b><a href=\"browser\">改用浏览器读取</a></b>"},
        {PageKind::Verification, false, "<a href=\"sign-in\">登录京东</a>"},
        {PageKind::Products, true,
         "<a href=\"sign-in\">登录京东</a>　<a href=\"plain\">改回直接读取</a>"},
        {PageKind::SignIn, true,
         "<b><a href=\"sign-in\">登录京东</a></b>　<a href=\"plain\">改回直接读取</a>"},
    };
    // The sign-in link always comes first and is bold after a sign-in page. After a sign-in or
    // script-shell page read directly, the browser link is added. When already reading through the
    // browser, the "plain" link back is offered instead. Links are separated by a full-width
    // space.
    for (const auto& c : cases) {
        EXPECT_EQ(OfferLinks(c.kind, c.throughBrowser), c.links)
            << (c.kind ? PageKindName(*c.kind) : "none") << " " << c.throughBrowser;
    }
}

// A verification page is offered where it can be passed, by its own address;
// an address the label would misread is given as attribute text.
TEST(StatusLinks, OfferToOpenAVerificationPageAtItsAddress) {
    // The address goes inside the href after "verification:", with &, ", < and > written as entity
    // references. An empty address offers no verification link, and a rate-limit page never offers
    // one.
    const struct {
        PageKind kind;
        std::string page;
        std::string links;
    } cases[] = {
        {PageKind::Verification, "http://search.jd.com/Search?keyword=a&page=5",
         "<a href=\"sign-in\">登录京东</a>　<b><a "
         "href=\"verification:http://search.jd.com/Search?keyword=a&amp;page=5\">打开验证页面</a></"
         "b>"},
        {PageKind::Verification, "http://x.jd.com/v?q=\"<b>",
         "<a href=\"sign-in\">登录京东</a>　<b><a "
         "href=\"verification:http://x.jd.com/v?q=&quot;&lt;b&gt;\">打开验证页面</a></b>"},
        {PageKind::Verification, "", "<a href=\"sign-in\">登录京东</a>"},
        {PageKind::RateLimit, "http://search.jd.com/Search?keyword=a",
         "<a href=\"sign-in\">登录京东</a>"},
    };
    for (const auto& c : cases) {
        // The third argument is the address of the verification page.
        EXPECT_EQ(OfferLinks(c.kind, false, c.page), c.links) << c.page;
    }
}

TEST(StatusLinks, TheVerificationPageIsWhereTheLastExchangeLanded) {
    // A page with no fetches has no verification address.
    PageValue page;
    EXPECT_EQ(VerificationPageOf(page), "");
    ranking::FetchRecord first;
    first.url = first.finalUrl = "http://search.jd.com/s_new.php?page=1";
    ranking::FetchRecord second;
    second.url = "http://search.jd.com/s_new.php?page=2";
    second.finalUrl = "https://cfe.m.jd.com/privatedomain/risk_handler/";
    page.fetches = {first, second};
    // Only the last exchange counts, and where it landed wins over where it was sent.
    EXPECT_EQ(VerificationPageOf(page), "https://cfe.m.jd.com/privatedomain/risk_handler/");
    page.fetches.back().finalUrl.clear();
    // Without a landing address, the address it was sent to is used.
    EXPECT_EQ(VerificationPageOf(page), "http://search.jd.com/s_new.php?page=2");
    page.fetches.back().url = "javascript:alert(1)";
    // A javascript: address gives no verification page at all.
    EXPECT_EQ(VerificationPageOf(page), "");
}

TEST_P(StatusOfAPage, SaysWhatTheMarketplaceAnswered) {
    const PageCase& c = GetParam();
    PageValue page;
    // pageText supplies the "第3页" prefix of every expected text.
    page.pageText = "3";
    page.kind = c.kind;
    page.reason = c.reason;
    for (int i = 1; i <= c.products; ++i) {
        // The fourth cell and the fifth field are fixed, and row i is an ad when i <= ads.
        page.rows.push_back({i, "商品", "//item.jd.com/1.html", "1", i <= c.ads});
    }
    if (c.foundAd) {
        page.foundPosition = 1;
    } else if (c.products > c.ads) {
        // Without foundAd the find sits on the first row that is not an ad, so the found-in-an-ad
        // words do not appear.
        page.foundPosition = c.ads + 1;
    }
    EXPECT_EQ(PageStatusText(page), c.expected);
}

// 60 products with 4 ads read "60件商品，其中4件广告", and with no ads the ad clause is left out. Failed
// pages are worded by their reason.
INSTANTIATE_TEST_SUITE_P(
    Cases, StatusOfAPage,
    ::testing::Values(PageCase{"ProductsAndAds", PageKind::Products, FailureReason::None, 60, 4,
                               false, "第3页：60件商品，其中4件广告"},
                      PageCase{"ProductsWithoutAds", PageKind::Products, FailureReason::None, 30, 0,
                               false, "第3页：30件商品"},
                      PageCase{"FoundInAnAdPlace", PageKind::Products, FailureReason::None, 60, 2,
                               true, "第3页：60件商品，其中2件广告，找到的是广告位"},
                      PageCase{"NoResults", PageKind::NoResults, FailureReason::None, 0, 0, false,
                               "第3页：京东没有找到相关商品"},
                      PageCase{"SignIn", PageKind::SignIn, FailureReason::None, 0, 0, false,
                               "第3页：京东要求登录"},
                      PageCase{"Verification", PageKind::Verification, FailureReason::None, 0, 0,
                               false, "第3页：出现安全验证页面"},
                      PageCase{"RateLimit", PageKind::RateLimit, FailureReason::None, 0, 0, false,
                               "第3页：访问过于频繁，请稍后再试"},
                      PageCase{"ScriptShell", PageKind::ScriptShell, FailureReason::None, 0, 0,
                               false, "第3页：页面由脚本生成，没有商品"},
                      PageCase{"Unreadable", PageKind::Unreadable, FailureReason::None, 0, 0, false,
                               "第3页：页面无法识别，没有读到商品"},
                      PageCase{"Timeout", PageKind::Failed, FailureReason::Timeout, 0, 0, false,
                               "第3页：网络超时"},
                      PageCase{"Refused", PageKind::Failed, FailureReason::Refused, 0, 0, false,
                               "第3页：连接被拒绝"},
                      PageCase{"Dns", PageKind::Failed, FailureReason::Dns, 0, 0, false,
                               "第3页：找不到服务器，请检查网络"},
                      PageCase{"TooManyProducts", PageKind::Failed, FailureReason::TooManyProducts,
                               0, 0, false, "第3页：页面上的商品超过1000件，不像正常的商品列表"},
                      PageCase{"OffMarketplace", PageKind::Failed,
                               FailureReason::OffMarketplaceRedirect, 0, 0, false,
                               "第3页：页面被转到了京东以外的网站"},
                      PageCase{"FailedWithoutAReason", PageKind::Failed, FailureReason::None, 0, 0,
                               false, "第3页：网络错误，没有读到页面"}),
    [](const auto& info) { return info.param.name; });

TEST(StatusOfAPageReadByABrowser, NotesAListThatDiffersFromThePagesOwnReply) {
    PageValue page;
    page.pageText = "3";
    page.kind = PageKind::Products;
    for (int i = 1; i <= 30; ++i) {
        page.rows.push_back({i, "商品", "//item.jd.com/1.html", "1", i <= 2});
    }
    // A list the browser never checked, or one that agreed, adds nothing to the page's words.
    for (const ListCheck check : {ListCheck::Unseen, ListCheck::Agrees}) {
        page.listCheck = check;
        EXPECT_EQ(PageStatusText(page), "第3页：30件商品，其中2件广告");
    }
    // Only a differing list appends the advice to open the page and compare.
    page.listCheck = ListCheck::Differs;
    EXPECT_EQ(PageStatusText(page),
              "第3页：30件商品，其中2件广告；页面显示的商品与页面收到的列表不一致，请打开页面核对");
}

// An empty expected value means EndStatusText leaves the last page's words on the status line.
struct EndCase {
    const char* name;
    Outcome outcome;
    int pagesRead;
    PageKind kind;
    FailureReason reason;
    int products;
    int ads;
    std::optional<std::string> expected;
};

// A failing case names itself.
inline void PrintTo(const EndCase& c, std::ostream* os) {
    *os << c.name;
}

class StatusAtTheEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(StatusAtTheEnd, ReplacesThePagesWordsOnlyWhenThereIsMoreToSay) {
    const EndCase& c = GetParam();
    RankOutcome outcome;
    outcome.outcome = c.outcome;
    outcome.pagesRead = c.pagesRead;
    // The walk's current page and its count of pages read are the same here, and pageText is their
    // decimal text.
    outcome.page = c.pagesRead;
    outcome.pageText = std::to_string(c.pagesRead);
    outcome.kind = c.kind;
    outcome.reason = c.reason;
    outcome.pageProducts = c.products;
    outcome.pageAds = c.ads;
    EXPECT_EQ(EndStatusText(outcome), c.expected);
}

// A seller's stop prefixes "已停止，" to the page's words, and a walk that read no page gets
// kNoPagesStatus. Cancelling before the first page, finding the product, reaching the last page
// and ending on a sign-in page all say nothing new.
INSTANTIATE_TEST_SUITE_P(
    Cases, StatusAtTheEnd,
    ::testing::Values(EndCase{"StoppedBySeller", Outcome::Stopped, 3, PageKind::Products,
                              FailureReason::None, 60, 4, "已停止，第3页：60件商品，其中4件广告"},
                      EndCase{"NoPageToRead", Outcome::NotFound, 0, PageKind::Unreadable,
                              FailureReason::None, 0, 0, std::string(kNoPagesStatus)},
                      EndCase{"ClosingBeforeTheFirstPage", Outcome::Failed, 0, PageKind::Failed,
                              FailureReason::Cancelled, 0, 0, std::nullopt},
                      EndCase{"Found", Outcome::Found, 2, PageKind::Products, FailureReason::None,
                              60, 0, std::nullopt},
                      EndCase{"NotFoundAtTheLastPage", Outcome::NotFound, 5, PageKind::Products,
                              FailureReason::None, 60, 0, std::nullopt},
                      EndCase{"EndedOnASignInPage", Outcome::Failed, 2, PageKind::SignIn,
                              FailureReason::None, 0, 0, std::nullopt}),
    [](const auto& info) { return info.param.name; });

// The calls each hand-off to the window made, in order; calls made outside
// any hand-off (the click's own, on the window thread) come first, apart.
std::vector<std::vector<FakeControls::Call>> HandOffs(const FakeControls& window) {
    // Group 0 holds the calls made before the first Batch. Each Batch starts a new group, so n
    // hand-offs give n + 1 groups.
    std::vector<std::vector<FakeControls::Call>> groups(1);
    for (const FakeControls::Call& call : window.Calls()) {
        if (call.op == FakeControls::Op::Batch) {
            groups.emplace_back();
        } else {
            groups.back().push_back(call);
        }
    }
    return groups;
}

bool Writes(const std::vector<FakeControls::Call>& calls, FakeControls::Op op,
            std::string_view name) {
    for (const FakeControls::Call& call : calls) {
        if (call.op == op && call.name == name) {
            return true;
        }
    }
    return false;
}

class StatusLineQueryTest : public testing::QueryFixture {
  protected:
    // The tab is reserved first, as a click would, before the single-page query runs.
    void RunSingleKeyword() {
        ReserveKeywordTab(*window);
        RunSinglePageKeywordQuery(*context);
    }

    // Both halves of user page 1 answer with `first` and `second`.
    void ServeHalves(HttpReply first, HttpReply second) {
        // A keyword user page takes two marketplace requests. The one asking for page=2 gets
        // `second`, and any other request gets `first`.
        market.Handle("/Search", [first, second](const testing::ReceivedRequest& request) {
            return QueryValue(request, "page") == "2" ? second : first;
        });
    }

    // The single-page query's hand-offs: one for the page, one for the buttons.
    void ExpectOnePageHandOff(bool rows) const {
        // Three groups: the click's own calls, the page hand-off and the hand-off that re-enables
        // the buttons.
        const auto groups = HandOffs(*window);
        ASSERT_EQ(groups.size(), 3u);
        // The click greys the buttons and says a query is under way.
        EXPECT_EQ(window->TextsWritten(kStatus).front(), kQueryingStatus);
        const auto& page = groups[1];
        EXPECT_TRUE(Writes(page, FakeControls::Op::SetText, ui::control::kSearchHintBox));
        EXPECT_TRUE(Writes(page, FakeControls::Op::SetText, kStatus));
        EXPECT_TRUE(Writes(page, FakeControls::Op::ReplaceRows, ui::control::kSearchList));
        // The buttons' hand-off must not rewrite the status line, or the page's words would be
        // lost.
        EXPECT_FALSE(Writes(groups[2], FakeControls::Op::SetText, kStatus));
        // The list is filled only when the page had products.
        EXPECT_EQ(window->Rows(ui::control::kSearchList).empty(), !rows);
    }
};

// The later markup's ads: "第1页：N件商品，其中K件广告".
std::vector<FakeProduct> LaterProducts(int page, int count, std::set<int> ads) {
    std::vector<FakeProduct> products;
    for (int i = 1; i <= count; ++i) {
        // The SKU is page * 1000 + place, so the two halves never share a SKU: product 4 of half 1
        // is 1004.
        products.push_back({std::to_string(page * 1000 + i), "商品 " + std::to_string(i)});
        products.back().ad = ads.count(i) > 0;
    }
    return products;
}

TEST_F(StatusLineQueryTest, APageWithAdsCountsThemAndMarksTheirRowsInTheSameHandOff) {
    // The halves hold 5 + 5 products with ads at 1 and 4 and then at 2, giving 10 products and 3
    // ads. "商品 5" first matches place 5.
    ServeHalves(HtmlReply(testing::LaterMarkupPage(LaterProducts(1, 5, {1, 4}))),
                HtmlReply(testing::LaterMarkupPage(LaterProducts(2, 5, {2}))));
    window->Put(ui::control::kSearchConditionBox, "商品 5");
    RunSingleKeyword();
    EXPECT_EQ(window->Text(kStatus), "第1页：10件商品，其中3件广告");
    EXPECT_EQ(window->Text(ui::control::kSearchHintBox), "在第1页的5位,单击查排名");
    ExpectOnePageHandOff(true);
    // The rows read as any other: the mark is beside the cells, not in them.
    const auto rows = window->Rows(ui::control::kSearchList);
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"1", "商品 1", "//item.jd.com/1001.html"}));
    EXPECT_EQ(window->CellText(ui::control::kSearchList, 3, 1), "商品 4");
    // Ad rows are zero-based: places 1 and 4 give rows 0 and 3, and the second half's place 2 is
    // row 5 + 2 - 1 = 6.
    EXPECT_EQ(window->AdRows(ui::control::kSearchList), (std::vector<int>{0, 3, 6}));
    std::vector<int> handedOver;
    const auto groups = HandOffs(*window);
    // The ad marks must travel in the page hand-off's own ReplaceRows call, not in a later one.
    for (const auto& call : groups[1]) {
        if (call.op == FakeControls::Op::ReplaceRows) {
            handedOver = call.adRows;
        }
    }
    EXPECT_EQ(handedOver, (std::vector<int>{0, 3, 6}));
}

TEST_F(StatusLineQueryTest, TheSellersProductInAnAdPlaceIsSaidToBeOne) {
    // Of 6 products only place 2 is an ad, and "商品 2" matches there first, so the status line says
    // the find is an ad place.
    ServeHalves(HtmlReply(testing::LaterMarkupPage(LaterProducts(1, 3, {2}))),
                HtmlReply(testing::LaterMarkupPage(LaterProducts(2, 3, {}))));
    window->Put(ui::control::kSearchConditionBox, "商品 2");
    RunSingleKeyword();
    EXPECT_EQ(window->Text(kStatus), "第1页：6件商品，其中1件广告，找到的是广告位");
    EXPECT_EQ(window->Text(ui::control::kSearchHintBox), "在第1页的2位,单击查排名");
}

struct ServedCase {
    const char* name;
    HttpReply reply;
    std::string status;
    // Only a signed-in browser reads such a page: the links offer the engine.
    bool offersBrowser = false;
};

// A failing case names itself.
inline void PrintTo(const ServedCase& c, std::ostream* os) {
    *os << c.name;
}

class StatusOfAServedPage : public StatusLineQueryTest,
                            public ::testing::WithParamInterface<ServedCase> {};

// Whatever came back instead of products, the hint keeps its fixed text, the
// list empties and the status line says what it was.
TEST_P(StatusOfAServedPage, NamesThePageAndKeepsTheFixedHint) {
    const ServedCase& c = GetParam();
    market.Serve("/Search", c.reply);
    // The earlier hint must be replaced, not left standing.
    window->Put(ui::control::kSearchHintBox, "earlier");
    RunSingleKeyword();
    EXPECT_EQ(window->Text(kStatus), c.status);
    EXPECT_EQ(window->Text(ui::control::kSearchHintBox), kNoProduct);
    const std::string links = window->Text(ui::control::kStatusLinks);
    // The sign-in link is offered on every one of these pages.
    EXPECT_NE(links.find("href=\"sign-in\""), std::string::npos) << links;
    EXPECT_EQ(links.find("href=\"browser\"") != std::string::npos, c.offersBrowser) << links;
    ExpectOnePageHandOff(false);
}

// One product past the 1000 per page that a page may hold.
std::vector<FakeProduct> Flood() {
    std::vector<FakeProduct> products;
    for (int i = 1; i <= 1001; ++i) {
        products.push_back({std::to_string(100000 + i), "商品"});
    }
    return products;
}

HttpReply SilentReply() {
    HttpReply reply = HtmlReply("");
    // The request is never answered, which the case expects to be named a network timeout.
    reply.delivery = testing::Delivery::NeverAnswer;
    return reply;
}

HttpReply ServerError() {
    HttpReply reply = HtmlReply("Internal Server Error", "text/plain");
    // A 500 reply with plain text is expected to read as an unreadable page.
    reply.status = 500;
    return reply;
}

// A 302 to a login path counts as a sign-in page, and a redirect to a host outside the marketplace
// has its own words.
INSTANTIATE_TEST_SUITE_P(
    Cases, StatusOfAServedPage,
    ::testing::Values(
        ServedCase{"NothingFound", HtmlReply(testing::SearchResultPage({})),
                   "第1页：京东没有找到相关商品"},
        ServedCase{"SignIn", HtmlReply(testing::SignInPage()), "第1页：京东要求登录", true},
        ServedCase{"SignInRedirect", testing::Redirect(302, "/new/login.aspx?ReturnUrl=x"),
                   "第1页：京东要求登录", true},
        ServedCase{"Verification", HtmlReply(testing::VerificationPage()),
                   "第1页：出现安全验证页面"},
        ServedCase{"RateLimit", HtmlReply(testing::RateLimitPage()),
                   "第1页：访问过于频繁，请稍后再试"},
        ServedCase{"ScriptShell", HtmlReply(testing::ScriptShellPage()),
                   "第1页：页面由脚本生成，没有商品", true},
        ServedCase{"Unreadable", ServerError(), "第1页：页面无法识别，没有读到商品"},
        ServedCase{"TooManyProducts", HtmlReply(testing::SearchResultPage(Flood())),
                   "第1页：页面上的商品超过1000件，不像正常的商品列表"},
        ServedCase{"OffMarketplaceRedirect",
                   testing::Redirect(302, "http://collector.invalid/Search"),
                   "第1页：页面被转到了京东以外的网站"},
        ServedCase{"Timeout", SilentReply(), "第1页：网络超时"}),
    [](const auto& info) { return info.param.name; });

TEST_F(StatusLineQueryTest, ARefusedConnectionIsNamed) {
    web::MarketplaceHosts closed;
    {
        testing::FakeMarketplace gone;
        // The fake marketplace is destroyed at the end of this block, so every host points at a
        // port where nothing listens.
        closed = {gone.BaseUrl(), gone.BaseUrl(), gone.BaseUrl(), gone.BaseUrl()};
    }  // nothing listens on its port any more
    // The refused query gets its own context and client using the closed hosts. The client's
    // limits are tied to the session's closing signal.
    auto refused = std::make_shared<ui::QueryContext>(window, closed);
    web::HttpClientOptions options = testing::ShortLimitOptions(&refused->Session().Closing());
    options.marketplace = closed;
    refused->Session().SetHttpClient(std::make_shared<web::HttpClient>(options));
    ReserveKeywordTab(*window);
    RunSinglePageKeywordQuery(*refused);
    EXPECT_EQ(window->Text(kStatus), "第1页：连接被拒绝");
    EXPECT_EQ(window->Text(ui::control::kSearchHintBox), kNoProduct);
}

struct WalkTab {
    const char* name;
    bool keyword;
};

// A failing case names itself.
inline void PrintTo(const WalkTab& c, std::ostream* os) {
    *os << c.name;
}

class StatusAfterAWalk : public StatusLineQueryTest, public ::testing::WithParamInterface<WalkTab> {
  protected:
    // Each marketplace page p of `pages` gets perPage products, served on the keyword or the
    // category paths.
    void Serve(int pages, int perPage) {
        std::map<int, std::vector<FakeProduct>> served;
        for (int p = 1; p <= pages; ++p) {
            served[p] = Products(p, perPage);
        }
        GetParam().keyword ? ServeSearchPages(served) : ServeCategoryPages(served);
    }
    void RunWalk() {
        if (GetParam().keyword) {
            ReserveKeywordTab(*window);
            RunKeywordWalk(*context);
        } else {
            ReserveCategoryTab(*window);
            RunCategoryWalk(*context);
        }
    }
    std::string_view ConditionBox() const {
        return GetParam().keyword ? ui::control::kSearchConditionBox
                                  : ui::control::kCategoryConditionBox;
    }
    std::string_view PageCountBox() const {
        return GetParam().keyword ? ui::control::kSearchWalkPagesBox
                                  : ui::control::kCategoryWalkPagesBox;
    }
    // The walk keeps going while this flag is set; clearing it is how the seller stops a walk.
    std::atomic<int32_t>& WalkFlag() const {
        return GetParam().keyword ? context->keywordWalkActive : context->categoryWalkActive;
    }
};

// The seller stops during page 2: that page is shown and the status line
// says the walk was stopped there, in the hand-off that enables the buttons.
TEST_P(StatusAfterAWalk, StoppedBySellerSaysSoWithTheLastPage) {
    // A keyword page is two requests, so it shows 4 products, while a category page is one request
    // and shows 2.
    Serve(10, 2);
    const std::size_t requestsPerPage = GetParam().keyword ? 2 : 1;
    // The observer runs on every window call. Once requests for two pages have arrived it clears
    // the flag, so the walk stops after page 2.
    window->SetObserver([this, requestsPerPage](const FakeControls::Call&) {
        if (market.Requests().size() >= 2 * requestsPerPage) {
            WalkFlag() = 0;
        }
    });
    // The condition matches nothing, so only the stop, the page count or the last page can end the
    // walk.
    window->Put(ConditionBox(), "不存在");
    RunWalk();
    const std::string page = GetParam().keyword ? "第2页：4件商品" : "第2页：2件商品";
    EXPECT_EQ(window->Text(kStatus), "已停止，" + page);
    // Status texts are written in order: querying, page 1, page 2, then the stop prefixed to page
    // 2's words.
    EXPECT_EQ(window->TextsWritten(kStatus),
              (std::vector<std::string>{std::string(kQueryingStatus),
                                        GetParam().keyword ? "第1页：4件商品" : "第1页：2件商品",
                                        page, "已停止，" + page}));
    const auto groups = HandOffs(*window);
    // The click's calls, one hand-off per page and the closing hand-off that enables the buttons
    // and writes the status.
    ASSERT_EQ(groups.size(), 4u);  // the click's calls, two pages, the end
    EXPECT_TRUE(Writes(
        groups[3], FakeControls::Op::SetEnabled,
        GetParam().keyword ? ui::control::kSearchWalkButton : ui::control::kCategoryWalkButton));
    EXPECT_TRUE(Writes(groups[3], FakeControls::Op::SetText, kStatus));
}

TEST_P(StatusAfterAWalk, EndingAtThePageCountKeepsTheLastPagesWords) {
    Serve(10, 2);
    window->Put(ConditionBox(), "不存在");
    // With a page count of 2 the walk ends after page 2 and that page's words stand.
    window->Put(PageCountBox(), "2");
    RunWalk();
    EXPECT_EQ(window->Text(kStatus), GetParam().keyword ? "第2页：4件商品" : "第2页：2件商品");
}

TEST_P(StatusAfterAWalk, EndingPastTheLastPageSaysNothingWasFound) {
    // Only page 1 has products, so the walk goes on to page 2 and finds nothing there.
    Serve(1, 2);
    window->Put(ConditionBox(), "不存在");
    RunWalk();
    // A keyword page past the end is the "nothing found" page; a category
    // list past its end is one without products, read the same way.
    EXPECT_EQ(window->Text(kStatus), "第2页：京东没有找到相关商品");
}

TEST_P(StatusAfterAWalk, APageCountBelowOneSaysNoPageWasRead) {
    window->Put(ConditionBox(), "不存在");
    // A page count below one ends the walk before any request is sent.
    window->Put(PageCountBox(), "0");
    RunWalk();
    EXPECT_EQ(window->Text(kStatus), kNoPagesStatus);
    EXPECT_TRUE(market.Requests().empty());
}

INSTANTIATE_TEST_SUITE_P(Tabs, StatusAfterAWalk,
                         ::testing::Values(WalkTab{"Search", true}, WalkTab{"Category", false}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace velmora::ranking
