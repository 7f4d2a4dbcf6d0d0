// A fetcher that loads the second half itself (a browser engine scrolling the
// page) is asked for the first half's address only, once per user page, and
// the whole list it hands back is read in order, and checked against the
// page's own list replies where the engine saw them.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "marketplace_double/fake_pages.h"
#include "ranking/rank_engine.h"
#include "web/regex_object.h"

namespace velmora::ranking {
namespace {

// SKUs run from 5001 to 5060 with titles 商品1 to 商品60, so SKU 5045 is the forty-fifth card on any
// page built from them.
std::vector<testing::FakeProduct> SixtyProducts() {
    std::vector<testing::FakeProduct> products;
    for (int i = 1; i <= 60; ++i) {
        products.push_back({std::to_string(5000 + i), "商品" + std::to_string(i)});
    }
    return products;
}

// Serves the same sixty-product search page for every address and records each address asked for.
// It hands back `listed` as the page's list replies. The constructor flag decides whether it
// claims to load the second half itself.
class RecordingFetcher final : public web::PageFetcher {
  public:
    explicit RecordingFetcher(bool wholePage) : wholePage_(wholePage) {}

    web::FetchResult Fetch(const web::FetchRequest& request) override {
        urls.push_back(request.url);
        web::FetchResult result;
        result.ok = true;
        result.status = 200;
        result.effectiveUrl = request.url;
        result.body = testing::SearchResultPage(SixtyProducts());
        result.listedSkus = listed;
        return result;
    }
    // Always three minutes after the moment of the call.
    std::chrono::steady_clock::time_point UserPageDeadline() const override {
        return std::chrono::steady_clock::now() + std::chrono::minutes(3);
    }
    bool LoadsSecondHalfItself() const override { return wholePage_; }
    std::string EngineId() const override { return engineId; }

    // Every requested address in call order; the tests match their page parameters.
    std::vector<std::string> urls;
    std::string engineId = "http";
    // Copied into each result; left empty, it stands for no list reply having been seen.
    std::optional<std::vector<std::string>> listed;

  private:
    bool wholePage_;
};

// Reads through `fetcher` without the marketplace's pauses.
EngineContext Unpaced(web::PageFetcher& fetcher) {
    EngineContext context;
    context.fetcher = &fetcher;
    // Every pause returns true at once without waiting.
    context.pause = [](int64_t) { return true; };
    return context;
}

// A keyword query matched by SKU, with `sku` as the condition.
RankRequest SkuRequest(const char* sku) {
    RankRequest request;
    request.keyword = "手机壳";
    request.match = MatchKind::Sku;
    request.condition = sku;
    return request;
}

struct WholePageCase {
    const char* name;
    bool wholePage;
    std::vector<std::string> pageParameters;  // of the addresses asked for, in order
    int products;                             // on the user page read
};

// A failing case names itself.
inline void PrintTo(const WholePageCase& c, std::ostream* os) {
    *os << c.name;
}

class WholePageFetch : public ::testing::TestWithParam<WholePageCase> {};

// The outcome's engine name is the fetcher's EngineId, in single-page and walk modes alike.
TEST(RankCheckEngine, TheOutcomeNamesTheEngineThatReadThePages) {
    for (const char* engine : {"http", "chromium"}) {
        for (const RankMode mode : {RankMode::SinglePage, RankMode::Walk}) {
            // Any engine other than "http" is set up as loading the second half itself.
            RecordingFetcher fetcher(engine != std::string("http"));
            fetcher.engineId = engine;
            RankRequest request = SkuRequest("1");  // on no page: a walk reads both pages
            request.mode = mode;
            request.pageText = "1";
            request.pageCount = 2;
            EXPECT_EQ(RunRankCheck(request, Unpaced(fetcher)).engine, engine);
        }
    }
    // With a default request and no fetcher, the engine name stays empty.
    EXPECT_EQ(RunRankCheck(RankRequest{}, EngineContext{}).engine, "");
}

TEST_P(WholePageFetch, AsksForTheHalvesTheFetcherNeedsAndReadsTheListInOrder) {
    const WholePageCase& c = GetParam();
    RecordingFetcher fetcher(c.wholePage);
    const EngineContext context = Unpaced(fetcher);
    RankRequest request = SkuRequest("5045");
    // User page 2 is asked for as page parameter 3. It is also asked for as 4 when the fetcher
    // does not load the second half itself.
    request.pageText = "2";
    const RankOutcome outcome = RunRankCheck(request, context);
    ASSERT_EQ(fetcher.urls.size(), c.pageParameters.size());
    for (std::size_t i = 0; i < fetcher.urls.size(); ++i) {
        EXPECT_TRUE(fetcher.urls[i].ends_with("&page=" + c.pageParameters[i])) << fetcher.urls[i];
    }
    EXPECT_EQ(outcome.outcome, Outcome::Found);
    // Plain HTTP reads both halves, 60 + 60 = 120 cards. The browser engine hands back one list of
    // 60.
    EXPECT_EQ(outcome.pageProducts, c.products);
    // 5045 is the forty-fifth card of the first half, so the position is 45 either way.
    EXPECT_EQ(outcome.position, 45);
}

INSTANTIATE_TEST_SUITE_P(Fetchers, WholePageFetch,
                         ::testing::Values(WholePageCase{"BrowserEngine", true, {"3"}, 60},
                                           // Each half served the same sixty here.
                                           WholePageCase{"PlainHttp", false, {"3", "4"}, 120}),
                         [](const auto& info) { return std::string(info.param.name); });

// The sixty SKUs in card order, 5001 first, as a reply list that agrees with the cards would name
// them.
std::vector<std::string> SixtySkus() {
    std::vector<std::string> skus;
    for (const testing::FakeProduct& product : SixtyProducts()) {
        skus.push_back(product.sku);
    }
    return skus;
}

struct ListCheckCase {
    const char* name;
    std::optional<std::vector<std::string>> listed;  // what the page's replies named
    ListCheck expected;
};

inline void PrintTo(const ListCheckCase& c, std::ostream* os) {
    *os << c.name;
}

// Applies `change` to the sixty SKUs. Any such change is expected to read as Differs.
ListCheckCase Changed(const char* name, void (*change)(std::vector<std::string>&)) {
    std::vector<std::string> skus = SixtySkus();
    change(skus);
    return {name, skus, ListCheck::Differs};
}

class RepliesCheck : public ::testing::TestWithParam<ListCheckCase> {};

TEST_P(RepliesCheck, TheProductsReadAreComparedWithThePagesOwnListButStillRanked) {
    const ListCheckCase& c = GetParam();
    // A whole-page fetcher, so one fetch returns all sixty cards together with the reply list to
    // compare.
    RecordingFetcher fetcher(true);
    fetcher.listed = c.listed;
    EngineContext context;
    context.fetcher = &fetcher;
    RankRequest request;
    request.keyword = "手机壳";
    request.match = MatchKind::Sku;
    request.condition = "5045";
    web::RegexObject re;
    // Reads one user page directly, without the rank run around it.
    const PageValue page = ReadRankPage(request, context, re, 2, "2");
    EXPECT_EQ(page.listCheck, c.expected);
    // The cards stay the source: whatever the replies said, the page is ranked as shown.
    EXPECT_EQ(page.kind, PageKind::Products);
    EXPECT_EQ(page.ProductCount(), 60);
    EXPECT_EQ(page.foundPosition, 45);
}

// Only a missing reply list reads as Unseen. A swap shows that order counts, and an extra SKU, a
// dropped last SKU, a replaced SKU and an empty list all read as Differs.
INSTANTIATE_TEST_SUITE_P(
    Replies, RepliesCheck,
    ::testing::Values(
        ListCheckCase{"NoReplySeen", std::nullopt, ListCheck::Unseen},
        ListCheckCase{"SameInOrder", SixtySkus(), ListCheck::Agrees},
        Changed("TwoSwapped", [](std::vector<std::string>& s) { std::swap(s[2], s[3]); }),
        Changed("OneNeverShown", [](std::vector<std::string>& s) { s.push_back("9999"); }),
        Changed("OneShownUnasked", [](std::vector<std::string>& s) { s.pop_back(); }),
        Changed("OneOtherProduct", [](std::vector<std::string>& s) { s[44] = "1234"; }),
        ListCheckCase{"EmptyReply", std::vector<std::string>{}, ListCheck::Differs}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmora::ranking
