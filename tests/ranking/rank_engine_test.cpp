// The engine on its own, without a window: both sources against the fake
// marketplace, with the pauses recorded.
#include "ranking/rank_engine.h"

#include <gtest/gtest.h>

#include <ostream>

#include <map>
#include <vector>

#include "marketplace_double/replies.h"
#include "tests/support/query_fixture.h"

namespace velmora::ranking {
namespace {

using testing::FakeProduct;

// Products per user page: a search page splits them over its two halves.
constexpr int kPerPage = 6;

// One walk scenario: how the fake marketplace is laid out and where the sought product sits, then
// the outcome, page, position, kind and count of pages read that the walk must report.
struct EngineCase {
    const char* name;
    RankSource source;
    // How many user pages the request allows the walk to read.
    int32_t pageCount;
    int productOnPage;  // 0: nowhere
    // Place of the sought product on its user page, 1 to kPerPage; used only when productOnPage is
    // not 0.
    int productAt;
    int emptyFromPage;   // 0: every page has products
    int stopDuringPage;  // 0: never
    // From here on, the expected result of the walk.
    Outcome outcome;
    int32_t page;
    int position;
    PageKind kind;
    // Also the number of times the page callback must run, and, times the fetches per page, the
    // number of requests the marketplace must receive.
    int pagesRead;
};

// A failing case names itself.
inline void PrintTo(const EngineCase& c, std::ostream* os) {
    *os << c.name;
}

// Builds the fake marketplace pages, the request and the engine context shared by the engine tests
// on top of QueryFixture.
class EngineFixture : public testing::QueryFixture {
  protected:
    static std::string Sku(int page, int place) {
        // Page and place make each SKU unique: page 3, place 5 gives 900000 + 300 + 5 = "900305".
        return std::to_string(900000 + page * 100 + place);
    }

    // Serves up to ten user pages of kPerPage products; pages from emptyFromPage on are left out,
    // so the marketplace has nothing there.
    void Serve(const EngineCase& c) {
        std::map<int, std::vector<FakeProduct>> pages;
        for (int page = 1; page <= 10; ++page) {
            if (c.emptyFromPage != 0 && page >= c.emptyFromPage) {
                break;
            }
            std::vector<FakeProduct> products;
            for (int place = 1; place <= kPerPage; ++place) {
                products.push_back({Sku(page, place), "商品 " + Sku(page, place)});
            }
            // A category walk reads one marketplace page per user page.
            if (c.source == RankSource::CategoryList) {
                pages[page] = products;
            } else {
                // A search user page is two marketplace pages: user page 2 becomes marketplace
                // pages 3 and 4, holding places 1 to 3 and 4 to 6.
                const auto middle = products.begin() + kPerPage / 2;
                pages[2 * page - 1] = {products.begin(), middle};
                pages[2 * page] = {middle, products.end()};
            }
        }
        if (c.source == RankSource::CategoryList) {
            ServeCategoryPages(pages);
        } else {
            ServeSearchPages(pages);
        }
    }

    // Every request asks for a SKU match in walk mode with the case's page count, so only the
    // source and the sought product differ between cases.
    RankRequest Request(const EngineCase& c) const {
        RankRequest request;
        request.source = c.source;
        request.keyword = "手机壳";
        request.listAddress = market.BaseUrl() + "/list.html?cat=1,2,3";
        request.match = MatchKind::Sku;
        request.condition =
            c.productOnPage != 0 ? Sku(c.productOnPage, c.productAt) : std::string("77777777");
        request.mode = RankMode::Walk;
        request.pageCount = c.pageCount;
        return request;
    }

    // Hands the engine the session's fetcher and hosts, sends its pauses through the session so
    // Pauses() can read them back, and reports StopLevel::Now once the context is closing.
    EngineContext Engine() {
        return {context->Session().Fetcher().get(), context->Hosts(),
                [this](int64_t milliseconds) { return context->Session().Pause(milliseconds); },
                [this] { return context->IsClosing() ? StopLevel::Now : StopLevel::None; }};
    }
};

// The TEST_P table uses this class, and so do the TEST_F cases below, which build their own
// EngineCase.
class RankEngineTest : public EngineFixture, public ::testing::WithParamInterface<EngineCase> {};

TEST_P(RankEngineTest, WalkEndsAsTheMarketplaceAnswers) {
    const EngineCase& c = GetParam();
    Serve(c);
    const RankRequest request = Request(c);
    std::vector<PageValue> seen;
    EngineContext engine = Engine();
    // The seller's stop has arrived by the time page `stopDuringPage` is read,
    // and stays raised, as the tab's flag does.
    engine.stop = [&] {
        // seen fills only through the page callback, so the stop turns on just after page
        // stopDuringPage is delivered: a stop during page 4 gives Stopped on page 4 with four
        // pages read.
        const bool stopped =
            c.stopDuringPage != 0 && !seen.empty() && seen.back().page >= c.stopDuringPage;
        return stopped ? StopLevel::AfterThisPage : StopLevel::None;
    };
    const RankOutcome outcome =
        RunRankCheck(request, engine, [&](const PageValue& page) { seen.push_back(page); });
    EXPECT_EQ(outcome.outcome, c.outcome);
    EXPECT_EQ(outcome.page, c.page);
    EXPECT_EQ(outcome.position, c.position);
    EXPECT_EQ(outcome.kind, c.kind);
    EXPECT_EQ(outcome.pagesRead, c.pagesRead);
    ASSERT_EQ(static_cast<int>(seen.size()), c.pagesRead);
    if (c.outcome == Outcome::Found) {
        // The overall rank counts every product on earlier pages: page 3, place 5 gives (3 - 1) *
        // 6 + 5 = 17.
        EXPECT_EQ(outcome.overallRank, (c.page - 1) * kPerPage + c.position);
        EXPECT_EQ(outcome.pageProducts, kPerPage);
        // The link is the item address the fake marketplace writes for that SKU.
        EXPECT_EQ(outcome.link, "//item.jd.com/" + Sku(c.productOnPage, c.productAt) + ".html");
    }
    // Every page value says how each fetch went: two halves for a search page.
    const std::size_t fetchesPerPage = c.source == RankSource::KeywordSearch ? 2 : 1;
    // Each fetch reports status 200 and a nonzero byte count; only the first fetch of each page is
    // checked for these.
    for (const PageValue& page : seen) {
        ASSERT_EQ(page.fetches.size(), fetchesPerPage);
        EXPECT_EQ(page.fetches[0].status, 200);
        EXPECT_GT(page.fetches[0].bytes, 0u);
    }
    // No extra or repeated fetches: a keyword walk of three pages makes six requests, a category
    // walk three.
    EXPECT_EQ(market.Requests().size(), static_cast<std::size_t>(c.pagesRead) * fetchesPerPage);
    // The request the walk was given is what it asked for on every page.
    for (const auto& received : market.Requests()) {
        if (c.source == RankSource::KeywordSearch) {
            // The keyword is compared in the percent-encoded form it takes in the query string.
            EXPECT_EQ(QueryValue(received, "keyword"), "%E6%89%8B%E6%9C%BA%E5%A3%B3");
        } else {
            // The category comes from the cat value of the request's list address.
            EXPECT_EQ(QueryValue(received, "cat"), "1,2,3");
        }
    }
}

// Short names keep the rows of the case table narrow.
constexpr auto K = RankSource::KeywordSearch;
constexpr auto C = RankSource::CategoryList;

// Each scenario runs for both sources: found on page 1, found fifth on page 3, not found within
// two pages, an empty page 3, and a stop during page 4.
INSTANTIATE_TEST_SUITE_P(
    Cases, RankEngineTest,
    ::testing::Values(EngineCase{"KeywordFoundOnPageOne", K, 5, 1, 2, 0, 0, Outcome::Found, 1, 2,
                                 PageKind::Products, 1},
                      EngineCase{"CategoryFoundOnPageOne", C, 5, 1, 2, 0, 0, Outcome::Found, 1, 2,
                                 PageKind::Products, 1},
                      EngineCase{"KeywordFifthOnPageThree", K, 5, 3, 5, 0, 0, Outcome::Found, 3, 5,
                                 PageKind::Products, 3},
                      EngineCase{"CategoryFifthOnPageThree", C, 5, 3, 5, 0, 0, Outcome::Found, 3, 5,
                                 PageKind::Products, 3},
                      EngineCase{"KeywordNotFoundWithinTwo", K, 2, 0, 0, 0, 0, Outcome::NotFound, 2,
                                 0, PageKind::Products, 2},
                      EngineCase{"CategoryNotFoundWithinTwo", C, 2, 0, 0, 0, 0, Outcome::NotFound,
                                 2, 0, PageKind::Products, 2},
                      // Past the end of the list the marketplace says it found nothing:
                      // the walk ends there, not found.
                      EngineCase{"KeywordPageWithoutProducts", K, 5, 0, 0, 3, 0, Outcome::NotFound,
                                 3, 0, PageKind::NoResults, 3},
                      EngineCase{"CategoryPageWithoutProducts", C, 5, 0, 0, 3, 0, Outcome::NotFound,
                                 3, 0, PageKind::NoResults, 3},
                      EngineCase{"KeywordStoppedDuringPageFour", K, 10, 0, 0, 0, 4,
                                 Outcome::Stopped, 4, 0, PageKind::Products, 4},
                      EngineCase{"CategoryStoppedDuringPageFour", C, 10, 0, 0, 0, 4,
                                 Outcome::Stopped, 4, 0, PageKind::Products, 4}),
    [](const auto& info) { return std::string(info.param.name); });

// Two search pages give four pauses: even indexes are the pause before each page, within
// kWalkPauseLow to kWalkPauseHigh, and odd indexes the pause between its halves, 1 to 1000 ms.
TEST_F(RankEngineTest, SearchWalkIsPacedBeforeEachPageAndBetweenHalves) {
    const EngineCase c{"", K, 2, 0, 0, 0, 0, Outcome::NotFound, 2, 0, PageKind::Products, 2};
    Serve(c);
    RunRankCheck(Request(c), Engine());
    const auto pauses = Pauses();
    ASSERT_EQ(pauses.size(), 4u);
    for (const std::size_t i : {0u, 2u}) {
        EXPECT_GE(pauses[i], kWalkPauseLow);
        EXPECT_LE(pauses[i], kWalkPauseHigh);
        EXPECT_GE(pauses[i + 1], 1);
        EXPECT_LE(pauses[i + 1], 1000);
    }
}

// A category page is a single fetch, so there is only the pause before each page: three pages,
// three pauses.
TEST_F(RankEngineTest, CategoryWalkPausesBeforeEachPageAsAKeywordWalkDoes) {
    const EngineCase c{"", C, 3, 0, 0, 0, 0, Outcome::NotFound, 3, 0, PageKind::Products, 3};
    Serve(c);
    RunRankCheck(Request(c), Engine());
    const auto pauses = Pauses();
    ASSERT_EQ(pauses.size(), 3u);
    for (const int64_t pause : pauses) {
        EXPECT_GE(pause, kWalkPauseLow);
        EXPECT_LE(pause, kWalkPauseHigh);
    }
}

// The request keeps its default source and mode; the fetch that cannot connect must end the run as
// Failed with a reason, not as a page without products or a not-found.
TEST_F(RankEngineTest, AFetchThatFailsIsAFailedPageWithItsReasonNotAPageWithoutProducts) {
    RankRequest request;
    request.keyword = "手机壳";
    request.condition = "1";
    EngineContext engine = Engine();
    engine.hosts.search = "http://127.0.0.1:1";  // nobody listens there
    const RankOutcome outcome = RunRankCheck(request, engine);
    EXPECT_EQ(outcome.outcome, Outcome::Failed);
    EXPECT_EQ(outcome.kind, PageKind::Failed);
    EXPECT_NE(outcome.reason, FailureReason::None);
}

// Cancelling the session's Closing source makes the engine's stop report Now. The callback cancels
// after the second page, so two pages are seen and the outcome is Failed with reason Cancelled,
// not Stopped.
TEST_F(RankEngineTest, ClosingDuringAWalkEndsItAsCancelled) {
    // Ten pages and an absent product, so only the close can end the walk early.
    const EngineCase c{"", K, 10, 0, 0, 0, 0, Outcome::NotFound, 0, 0, PageKind::Products, 0};
    Serve(c);
    int pages = 0;
    const RankOutcome outcome = RunRankCheck(Request(c), Engine(), [&](const PageValue&) {
        if (++pages == 2) {
            context->Session().Closing().Cancel();
        }
    });
    EXPECT_EQ(pages, 2);
    EXPECT_EQ(outcome.outcome, Outcome::Failed);
    EXPECT_EQ(outcome.reason, FailureReason::Cancelled);
}

// Page 3 of a walk is a page of one kind; pages 1 and 2 list products.
struct StopCase {
    const char* name;
    RankSource source;
    // The kind page 3 is served as, and the kind the walk must report for it.
    PageKind kind;
    // Failed for pages that keep the walk from reading products, NotFound for a plain empty
    // result.
    Outcome outcome;
};

// A failing case names itself.
inline void PrintTo(const StopCase& c, std::ostream* os) {
    *os << c.name;
}

class WalkStopsAtAPageWithoutProducts : public EngineFixture,
                                        public ::testing::WithParamInterface<StopCase> {
  protected:
    // The reply for page 3 of the walk (the first half of a search page).
    testing::HttpReply KindReply(PageKind kind) const {
        // Each kind maps to a reply the page reader is expected to classify as that kind; the
        // default arm serves bytes that are no page at all, for Unreadable.
        switch (kind) {
            case PageKind::SignIn:
                // The marketplace sends a logged-out search to its login page.
                return testing::Redirect(302, "/new/login.aspx?ReturnUrl=%2FSearch");
            case PageKind::Verification:
                return testing::HtmlReply(testing::VerificationPage());
            case PageKind::RateLimit:
                return testing::HtmlReply(testing::RateLimitPage());
            case PageKind::ScriptShell:
                return testing::HtmlReply(testing::ScriptShellPage());
            case PageKind::NoResults:
                // A search result page listing no products.
                return testing::HtmlReply(testing::SearchResultPage({}));
            default:
                return testing::HtmlReply("\x89PNG\r\n\x1a\n not a page");
        }
    }
};

TEST_P(WalkStopsAtAPageWithoutProducts, WithThatPagesKind) {
    const StopCase& c = GetParam();
    const bool keyword = c.source == RankSource::KeywordSearch;
    const testing::HttpReply stop = KindReply(c.kind);
    // User page 3 of a keyword walk starts at marketplace page 2 * 3 - 1 = 5.
    const int stopPage = keyword ? 5 : 3;  // the marketplace page that starts user page 3
    const bool unreadable = c.kind == PageKind::Unreadable;
    auto handler = [stop, stopPage, keyword, unreadable](const testing::ReceivedRequest& request) {
        // The "0" prefix makes a request without a page parameter parse as 0 instead of throwing.
        const int page = std::stoi("0" + QueryValue(request, "page"));
        if (page == stopPage) {
            return stop;
        }
        if (keyword && page == stopPage + 1) {
            // The second half is another page without products: the first half decides.
            return testing::HtmlReply(unreadable ? testing::SearchResultPage({}) : "<html></html>");
        }
        // The user page a marketplace page belongs to: marketplace pages 3 and 4 both give 2.
        const int first = keyword ? (page + 1) / 2 : page;
        std::vector<FakeProduct> products;
        for (int place = 1; place <= 3; ++place) {
            // Even marketplace pages of a keyword walk take places 4 to 6, so the two halves of a
            // page never repeat a SKU: marketplace page 4 gives Sku(2, 4) to Sku(2, 6).
            products.push_back({Sku(first, place + (page % 2 == 0 && keyword ? 3 : 0)), "商品"});
        }
        return testing::HtmlReply(keyword ? testing::LaterMarkupPage(products)
                                          : testing::CategoryListPage(products));
    };
    market.Handle(keyword ? "/Search" : "/list.html", handler);
    // The login page the sign-in redirect points at answers with a sign-in page.
    market.Serve("/new/login.aspx", testing::HtmlReply(testing::SignInPage()));
    // Six pages are allowed, so stopping at page 3 comes from that page's kind, not from the page
    // count.
    EngineCase walk{"", c.source, 6, 0, 0, 0, 0, Outcome::NotFound, 0, 0, PageKind::Products, 0};
    std::vector<PageValue> seen;
    const RankOutcome outcome =
        RunRankCheck(Request(walk), Engine(), [&](const PageValue& page) { seen.push_back(page); });
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].kind, PageKind::Products);
    // A keyword user page joins the three products of each half; a category page holds three.
    EXPECT_EQ(seen[0].ProductCount(), keyword ? 6 : 3);
    EXPECT_TRUE(seen[2].rows.empty());
    // Compared by name, so a failure prints readable kinds.
    EXPECT_EQ(PageKindName(seen[2].kind), PageKindName(c.kind));
    // A blocking page kind is not a fetch failure: its reason stays None.
    EXPECT_EQ(seen[2].reason, FailureReason::None);
    EXPECT_EQ(outcome.outcome, c.outcome);
    EXPECT_EQ(PageKindName(outcome.kind), PageKindName(c.kind));
    EXPECT_EQ(outcome.page, 3);
    EXPECT_EQ(outcome.pagesRead, 3);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, WalkStopsAtAPageWithoutProducts,
    ::testing::Values(StopCase{"KeywordSignIn", K, PageKind::SignIn, Outcome::Failed},
                      StopCase{"KeywordVerification", K, PageKind::Verification, Outcome::Failed},
                      StopCase{"KeywordRateLimit", K, PageKind::RateLimit, Outcome::Failed},
                      StopCase{"KeywordScriptShell", K, PageKind::ScriptShell, Outcome::Failed},
                      StopCase{"KeywordUnreadable", K, PageKind::Unreadable, Outcome::Failed},
                      StopCase{"KeywordNoResults", K, PageKind::NoResults, Outcome::NotFound},
                      StopCase{"CategorySignIn", C, PageKind::SignIn, Outcome::Failed},
                      StopCase{"CategoryVerification", C, PageKind::Verification, Outcome::Failed},
                      StopCase{"CategoryRateLimit", C, PageKind::RateLimit, Outcome::Failed}),
    [](const auto& info) { return std::string(info.param.name); });

// One reply for every /Search request, so both halves return the same three products, with one ad
// among them.
TEST_F(RankEngineTest, AdsOfTheLaterMarkupAreMarkedAndCountAsPositions) {
    std::vector<FakeProduct> first = {{"501", "甲"}, {"502", "乙"}, {"503", "丙"}};
    first[1].ad = true;
    market.Serve("/Search", testing::HtmlReply(testing::LaterMarkupPage(first)));
    RankRequest request;
    request.keyword = "手机壳";
    request.match = MatchKind::Sku;
    request.condition = "502";
    std::vector<PageValue> seen;
    const RankOutcome outcome =
        RunRankCheck(request, Engine(), [&](const PageValue& page) { seen.push_back(page); });
    EXPECT_EQ(outcome.outcome, Outcome::Found);
    // The ad keeps its place: 502 is second on the page, ad or not.
    EXPECT_EQ(outcome.position, 2);
    EXPECT_TRUE(outcome.ad);
    // Both halves are the same page here: six products, two of them ads.
    EXPECT_EQ(outcome.pageProducts, 6);
    EXPECT_EQ(outcome.pageAds, 2);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].AdCount(), 2);
    // The ad's link goes through the ad host; its row links the item address.
    EXPECT_EQ(outcome.link, "//item.jd.com/502.html");
}

// These names are checked as fixed strings; the recorded query tests compare stored kinds such as
// "sign-in" against them.
TEST(PageValueNames, KindsAndReasonsHaveStableMachineNames) {
    EXPECT_EQ(PageKindName(PageKind::NoResults), "no-results");
    EXPECT_EQ(PageKindName(PageKind::SignIn), "sign-in");
    EXPECT_EQ(PageKindName(PageKind::Verification), "verification");
    EXPECT_EQ(PageKindName(PageKind::RateLimit), "rate-limit");
    EXPECT_EQ(PageKindName(PageKind::ScriptShell), "script-shell");
    EXPECT_EQ(PageKindName(PageKind::Unreadable), "unreadable");
    EXPECT_EQ(FailureReasonName(FailureReason::OffMarketplaceRedirect), "off-marketplace-redirect");
    EXPECT_EQ(FailureReasonName(FailureReason::TooManyProducts), "too-many-products");
    EXPECT_EQ(OutcomeName(Outcome::NotFound), "not-found");
}

}  // namespace
}  // namespace velmora::ranking
