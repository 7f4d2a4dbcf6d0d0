// A user page is two marketplace pages read as one list. When either half was
// not read (a failed fetch, or a block page in its place) the other half alone
// would put the products at the wrong positions, or hide the product: the page
// fails with that half's reason and nothing of it is ranked.
#include <gtest/gtest.h>

#include <ostream>

#include <chrono>
#include <string>
#include <vector>

#include "marketplace_double/fake_pages.h"
#include "ranking/rank_engine.h"

namespace velmora::ranking {
namespace {

// How the marketplace answers one half.
enum class Half { Listed, Timeout, Refused, Verification, SignIn, NothingFound };

std::vector<testing::FakeProduct> ThirtyProducts(int half) {
    std::vector<testing::FakeProduct> products;
    for (int i = 1; i <= 30; ++i) {
        products.push_back({std::to_string(half * 1000 + i), "商品" + std::to_string(i)});
    }
    return products;
}

// Answers each half of user page 1 as its case says.
class ScriptedFetcher final : public web::PageFetcher {
  public:
    ScriptedFetcher(Half first, Half second) : first_(first), second_(second) {}

    web::FetchResult Fetch(const web::FetchRequest& request) override {
        const bool isFirst = request.url.ends_with("&page=1");
        const Half half = isFirst ? first_ : second_;
        web::FetchResult result;
        result.effectiveUrl = request.url;
        switch (half) {
            case Half::Timeout:
                result.failure = web::FetchFailure::Timeout;
                return result;
            case Half::Refused:
                result.failure = web::FetchFailure::Refused;
                return result;
            case Half::Listed:
                result.body = testing::SearchResultPage(ThirtyProducts(isFirst ? 1 : 2));
                break;
            case Half::Verification:
                result.body = testing::VerificationPage();
                break;
            case Half::SignIn:
                result.body = testing::SignInPage();
                break;
            case Half::NothingFound:
                result.body = testing::SearchResultPage({});
                break;
        }
        result.ok = true;
        result.status = 200;
        result.contentType = "text/html; charset=utf-8";
        return result;
    }
    std::chrono::steady_clock::time_point UserPageDeadline() const override {
        return std::chrono::steady_clock::now() + std::chrono::minutes(3);
    }

  private:
    Half first_;
    Half second_;
};

struct HalfCase {
    const char* name;
    Half first;
    Half second;
    const char* sku;  // the product looked for
    Outcome outcome;
    PageKind kind;
    FailureReason reason;
    int position;
    int products;
};

// A failing case names itself.
inline void PrintTo(const HalfCase& c, std::ostream* os) {
    *os << c.name;
}

class HalfReadPage : public ::testing::TestWithParam<HalfCase> {};

TEST_P(HalfReadPage, IsRankedOnlyWhenBothHalvesWereRead) {
    const HalfCase& c = GetParam();
    ScriptedFetcher fetcher(c.first, c.second);
    EngineContext context;
    context.fetcher = &fetcher;
    context.pause = [](int64_t) { return true; };
    RankRequest request;
    request.keyword = "手机壳";
    request.match = MatchKind::Sku;
    request.condition = c.sku;
    request.pageText = "1";
    std::vector<PageValue> pages;
    const RankOutcome outcome =
        RunRankCheck(request, context, [&](const PageValue& page) { pages.push_back(page); });
    EXPECT_EQ(outcome.outcome, c.outcome);
    EXPECT_EQ(outcome.kind, c.kind);
    EXPECT_EQ(outcome.reason, c.reason);
    EXPECT_EQ(outcome.position, c.position);
    EXPECT_EQ(outcome.pageProducts, c.products);
    ASSERT_EQ(pages.size(), 1u);
    // A page that failed shows no products at all, not the half that came.
    EXPECT_EQ(pages[0].ProductCount(), c.products);
    EXPECT_EQ(pages[0].fetches.size(), 2u);
}

constexpr auto L = Half::Listed;

INSTANTIATE_TEST_SUITE_P(
    Halves, HalfReadPage,
    ::testing::Values(
        HalfCase{"BothRead", L, L, "2005", Outcome::Found, PageKind::Products, FailureReason::None,
                 35, 60},
        HalfCase{"FirstTimedOut", Half::Timeout, L, "2005", Outcome::Failed, PageKind::Failed,
                 FailureReason::Timeout, 0, 0},
        HalfCase{"SecondTimedOut", L, Half::Timeout, "2005", Outcome::Failed, PageKind::Failed,
                 FailureReason::Timeout, 0, 0},
        HalfCase{"SecondTimedOutProductInFirst", L, Half::Timeout, "1005", Outcome::Failed,
                 PageKind::Failed, FailureReason::Timeout, 0, 0},
        HalfCase{"FirstRefused", Half::Refused, L, "2005", Outcome::Failed, PageKind::Failed,
                 FailureReason::Refused, 0, 0},
        HalfCase{"SecondRefused", L, Half::Refused, "2005", Outcome::Failed, PageKind::Failed,
                 FailureReason::Refused, 0, 0},
        HalfCase{"FirstVerification", Half::Verification, L, "2005", Outcome::Failed,
                 PageKind::Verification, FailureReason::None, 0, 0},
        HalfCase{"SecondVerification", L, Half::Verification, "2005", Outcome::Failed,
                 PageKind::Verification, FailureReason::None, 0, 0},
        HalfCase{"SecondSignIn", L, Half::SignIn, "1005", Outcome::Failed, PageKind::SignIn,
                 FailureReason::None, 0, 0},
        // The list ended with the first half: the page stands as it is.
        HalfCase{"SecondNothingFound", L, Half::NothingFound, "1005", Outcome::Found,
                 PageKind::Products, FailureReason::None, 5, 30},
        HalfCase{"SecondNothingFoundProductAbsent", L, Half::NothingFound, "2005",
                 Outcome::NotFound, PageKind::Products, FailureReason::None, 0, 30},
        // A list that begins in the second half does not begin where a shopper's does.
        HalfCase{"FirstNothingFound", Half::NothingFound, L, "2005", Outcome::Failed,
                 PageKind::Unreadable, FailureReason::None, 0, 0},
        HalfCase{"BothNothingFound", Half::NothingFound, Half::NothingFound, "2005",
                 Outcome::NotFound, PageKind::NoResults, FailureReason::None, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmora::ranking
