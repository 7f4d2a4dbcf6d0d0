// The engine on its own, without a window: both sources against the fake
// marketplace, with the pauses recorded.
#include "ranking/rank_engine.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "tests/support/query_fixture.h"

namespace velmora::ranking {
namespace {

using testing::FakeProduct;

// Products per user page: a search page splits them over its two halves.
constexpr int kPerPage = 6;

struct EngineCase {
    const char* name;
    RankSource source;
    int32_t pageCount;
    int productOnPage;  // 0: nowhere
    int productAt;
    int emptyFromPage;   // 0: every page has products
    int stopDuringPage;  // 0: never
    Outcome outcome;
    int32_t page;
    int position;
    PageKind kind;
    int pagesRead;
};

class RankEngineTest : public testing::QueryFixture,
                       public ::testing::WithParamInterface<EngineCase> {
  protected:
    static std::string Sku(int page, int place) {
        return std::to_string(900000 + page * 100 + place);
    }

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
            if (c.source == RankSource::CategoryList) {
                pages[page] = products;
            } else {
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

    EngineContext Engine() {
        return {context->Fetcher(), context->Hosts(),
                [this](int64_t milliseconds) { return context->Pause(milliseconds); },
                [this] { return context->IsClosing() ? StopLevel::Now : StopLevel::None; }};
    }
};

TEST_P(RankEngineTest, WalkEndsAsTheMarketplaceAnswers) {
    const EngineCase& c = GetParam();
    Serve(c);
    const RankRequest request = Request(c);
    std::vector<PageValue> seen;
    EngineContext engine = Engine();
    // The seller's stop has arrived by the time page `stopDuringPage` is read,
    // and stays raised, as the tab's flag does.
    engine.stop = [&] {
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
        EXPECT_EQ(outcome.overallRank, (c.page - 1) * kPerPage + c.position);
        EXPECT_EQ(outcome.pageProducts, kPerPage);
        EXPECT_EQ(outcome.link, "//item.jd.com/" + Sku(c.productOnPage, c.productAt) + ".html");
    }
    // Every page value says how each fetch went: two halves for a search page.
    const std::size_t fetchesPerPage = c.source == RankSource::KeywordSearch ? 2 : 1;
    for (const PageValue& page : seen) {
        ASSERT_EQ(page.fetches.size(), fetchesPerPage);
        EXPECT_EQ(page.fetches[0].status, 200);
        EXPECT_GT(page.fetches[0].bytes, 0u);
    }
    EXPECT_EQ(market.Requests().size(), static_cast<std::size_t>(c.pagesRead) * fetchesPerPage);
    // The request the walk was given is what it asked for on every page.
    for (const auto& received : market.Requests()) {
        if (c.source == RankSource::KeywordSearch) {
            EXPECT_EQ(QueryValue(received, "keyword"), "%E6%89%8B%E6%9C%BA%E5%A3%B3");
        } else {
            EXPECT_EQ(QueryValue(received, "cat"), "1,2,3");
        }
    }
}

constexpr auto K = RankSource::KeywordSearch;
constexpr auto C = RankSource::CategoryList;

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
                      EngineCase{"KeywordPageWithoutProducts", K, 5, 0, 0, 3, 0, Outcome::Failed, 3,
                                 0, PageKind::NoProducts, 3},
                      EngineCase{"CategoryPageWithoutProducts", C, 5, 0, 0, 3, 0, Outcome::Failed,
                                 3, 0, PageKind::NoProducts, 3},
                      EngineCase{"KeywordStoppedDuringPageFour", K, 10, 0, 0, 0, 4,
                                 Outcome::Stopped, 4, 0, PageKind::Products, 4},
                      EngineCase{"CategoryStoppedDuringPageFour", C, 10, 0, 0, 0, 4,
                                 Outcome::Stopped, 4, 0, PageKind::Products, 4}),
    [](const auto& info) { return std::string(info.param.name); });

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

TEST_F(RankEngineTest, CategoryWalkAsksPageAfterPageWithoutPause) {
    const EngineCase c{"", C, 3, 0, 0, 0, 0, Outcome::NotFound, 3, 0, PageKind::Products, 3};
    Serve(c);
    RunRankCheck(Request(c), Engine());
    EXPECT_TRUE(Pauses().empty());
}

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

TEST_F(RankEngineTest, ClosingDuringAWalkEndsItAsCancelled) {
    const EngineCase c{"", K, 10, 0, 0, 0, 0, Outcome::NotFound, 0, 0, PageKind::Products, 0};
    Serve(c);
    int pages = 0;
    const RankOutcome outcome = RunRankCheck(Request(c), Engine(), [&](const PageValue&) {
        if (++pages == 2) {
            context->Cancel().Cancel();
        }
    });
    EXPECT_EQ(pages, 2);
    EXPECT_EQ(outcome.outcome, Outcome::Failed);
    EXPECT_EQ(outcome.reason, FailureReason::Cancelled);
}

TEST(PageValueNames, KindsAndReasonsHaveStableMachineNames) {
    EXPECT_EQ(PageKindName(PageKind::NoProducts), "no-products");
    EXPECT_EQ(FailureReasonName(FailureReason::OffMarketplaceRedirect), "off-marketplace-redirect");
    EXPECT_EQ(FailureReasonName(FailureReason::TooManyProducts), "too-many-products");
    EXPECT_EQ(OutcomeName(Outcome::NotFound), "not-found");
}

}  // namespace
}  // namespace velmora::ranking
