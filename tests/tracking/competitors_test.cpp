// The products around the seller's, kept with each check: how the store
// keeps and reads them, and how the competitor view compares two checks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/tracking/store_fixture.h"
#include "tracking/check_store.h"
#include "tracking/competitors.h"

namespace velmora::tracking {
namespace {

using ranking::ListedProduct;
using ranking::Outcome;
using testing::FoundRecord;
using testing::RecordOf;
using testing::ScratchFolder;

// A list of one page of 60 from (sku, ad) pairs: SKU "" for a row the page
// names no SKU for.
std::vector<ListedProduct> PageOf(int32_t page, const std::vector<std::string>& skus) {
    // Each row's overall rank is (page - 1) * 60 + position, so page 2, third row gives 63; a row
    // with an empty SKU gets a fixed title instead of "商品" plus the SKU, and only SKU "9" is
    // marked as an ad.
    std::vector<ListedProduct> listed;
    for (std::size_t i = 0; i < skus.size(); ++i) {
        const int position = static_cast<int>(i) + 1;
        listed.push_back({page, position, int64_t{page - 1} * 60 + position, skus[i],
                          skus[i].empty() ? "无编号" : "商品" + skus[i], skus[i] == "9"});
    }
    return listed;
}

// A found check of the seller's product at `rank` on page 1 with `skus` listed.
CheckRecord ListedAt(int64_t utcSeconds, int64_t rank, const std::vector<std::string>& skus) {
    CheckRecord record = FoundRecord(utcSeconds, rank);
    // The seller's own result comes from FoundRecord; only the surrounding list is replaced,
    // always as page 1.
    record.listed = PageOf(1, skus);
    return record;
}

// Returns null after a failed EXPECT, so each caller must ASSERT on the pointer before using it.
std::unique_ptr<CheckStore> OpenCompetitorStore(const std::filesystem::path& path) {
    OpenedStore opened = CheckStore::Open(path);
    EXPECT_TRUE(opened.status.ok()) << opened.status.detail;
    return std::move(opened.store);
}

TEST(CompetitorStore, KeepsEachChecksListAndReadsTheLatestListedChecksWithTheirLists) {
    ScratchFolder folder;
    auto store = OpenCompetitorStore(folder / "checks.sqlite3");
    ASSERT_TRUE(store);
    CheckRecord first = ListedAt(100, 3, {"1", "2", "100012043978", ""});
    CheckRecord walk = RecordOf(Outcome::NotFound, 200);
    // The walk check did not find the seller but still read pages, so it keeps a list.
    walk.listed = PageOf(1, {"2", "1"});
    const auto second = PageOf(2, {"5", "9", "9"});
    // Page 2 is appended after page 1, giving five rows; SKU "9" appears twice there, at overall
    // ranks 62 and 63, both as ads.
    walk.listed.insert(walk.listed.end(), second.begin(), second.end());
    CheckRecord failed = RecordOf(Outcome::Failed, 300);  // lists nothing
    ASSERT_TRUE(store->RecordAll(std::vector<CheckRecord>{first, walk, failed}).ok());
    // The tracked name ties the series to the first check's request, and the walk check is
    // expected in the same series.
    ASSERT_TRUE(store->AddTracked("手机壳", first.request).ok());

    // Records keep to the seller's own product.
    const auto records = store->Records();
    ASSERT_TRUE(records.ok());
    ASSERT_EQ(records.value.size(), 3u);
    // Only the first returned record is checked, and its list is expected empty.
    EXPECT_TRUE(records.value[0].listed.empty());

    // Newest first, capped at two: the failed check at 300 is skipped, leaving 200 (walk) and then
    // 100 (first).
    const auto latest = store->LatestListed("手机壳", 2);
    ASSERT_TRUE(latest.ok()) << latest.status.detail;
    ASSERT_EQ(latest.value.size(), 2u);  // the failed check listed nothing
    EXPECT_EQ(latest.value[0].time.utcSeconds, 200);
    EXPECT_EQ(latest.value[0].listed, walk.listed);
    EXPECT_EQ(latest.value[1].listed, first.listed);  // the row without a SKU too
    EXPECT_EQ(store->LatestListed("手机壳", 1).value.size(), 1u);
    // An unknown tracked name is reported as a problem rather than as an empty result.
    EXPECT_EQ(store->LatestListed("无此名", 1).status.problem, StoreProblem::NoSuchName);
}

// Checks at 100, 200 and 300 share the tracked request; the one at 150 has another keyword and is
// left out of every chart.
TEST(CompetitorStore, ChartsAChosenSkuAtItsBestPlaceOfEachCheckInTheSeries) {
    ScratchFolder folder;
    auto store = OpenCompetitorStore(folder / "checks.sqlite3");
    ASSERT_TRUE(store);
    CheckRecord other = ListedAt(150, 2, {"7", "100012043978"});
    other.request.keyword = "数据线";  // another series: not charted
    ASSERT_TRUE(store
                    ->RecordAll(std::vector<CheckRecord>{
                        ListedAt(100, 3, {"7", "9", "100012043978"}), other,
                        ListedAt(200, 4, {"9", "8", "7", "9"}), ListedAt(300, 1, {"100012043978"})})
                    .ok());
    ASSERT_TRUE(store->AddTracked("手机壳", FoundRecord(0, 1).request).ok());
    const std::vector<std::string> skus = {"9", "7", "404"};
    // One series comes back per requested SKU, in the order asked.
    const auto ranks = store->CompetitorRanks("手机壳", skus);
    ASSERT_TRUE(ranks.ok()) << ranks.status.detail;
    ASSERT_EQ(ranks.value.size(), 3u);
    // SKU "9" is listed at 100 (second row) and at 200; the check at 300 does not list it, so it
    // gets no point there.
    ASSERT_EQ(ranks.value[0].points.size(), 2u);
    EXPECT_EQ(ranks.value[0].points[0].rank, 2);
    // At 200, "9" sits at ranks 1 and 4, and the chart keeps rank 1 along with that row's ad flag.
    EXPECT_EQ(ranks.value[0].points[1].rank, 1);  // listed twice: its better place
    EXPECT_TRUE(ranks.value[0].points[1].ad);
    ASSERT_EQ(ranks.value[1].points.size(), 2u);
    EXPECT_EQ(ranks.value[1].points[0].time.utcSeconds, 100);
    // SKU "7" is first at 100 and third at 200, and each point carries the row's title.
    EXPECT_EQ(ranks.value[1].points[1].rank, 3);
    EXPECT_EQ(ranks.value[1].points[1].title, "商品7");
    // A SKU never listed in the series gives an empty series, not an error.
    EXPECT_TRUE(ranks.value[2].points.empty());
}

TEST(CompetitorStore, KeepsUpToFiveCompetitorSkusPerTrackedCheck) {
    ScratchFolder folder;
    auto store = OpenCompetitorStore(folder / "checks.sqlite3");
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->AddTracked("手机壳", FoundRecord(0, 1).request).ok());
    const std::vector<std::string> five = {"1", "22", "333", "4444", "55555"};
    // Five SKUs is the largest accepted set, and the same list is read back through the single
    // lookup, the full list and the summaries.
    ASSERT_TRUE(store->SetTrackedCompetitors("手机壳", five).ok());
    EXPECT_EQ(store->FindTracked("手机壳").value.competitors, five);
    EXPECT_EQ(store->TrackedChecks().value.at(0).competitors, five);
    EXPECT_EQ(store->TrackedSummaries().value.at(0).check.competitors, five);

    const std::vector<std::vector<std::string>> refused = {
        {"1", "2", "3", "4", "5", "6"}, {"12a"}, {""}, {"1 2"}};
    for (const auto& skus : refused) {
        EXPECT_FALSE(store->SetTrackedCompetitors("手机壳", skus).ok()) << skus.size();
    }
    // A refused set leaves the stored five unchanged.
    EXPECT_EQ(store->FindTracked("手机壳").value.competitors, five);
    EXPECT_EQ(store->SetTrackedCompetitors("无此名", five).problem, StoreProblem::NoSuchName);
    // An empty set is accepted and clears the competitors.
    ASSERT_TRUE(store->SetTrackedCompetitors("手机壳", {}).ok());
    EXPECT_TRUE(store->FindTracked("手机壳").value.competitors.empty());
}

// The seller's rank is given apart from the list; the "S" entry only fills that slot on the page.
struct MovementCase {
    const char* name;
    int64_t previousSeller;  // 0: the previous check did not find it
    // An empty list means there is no previous check, so the view is built from the latest check
    // alone.
    std::vector<std::string> previous;
    int64_t latestSeller;
    std::vector<std::string> latest;
    // "sku:movement:places" for each row, in the view's order.
    std::vector<std::string> rows;
};

// Googletest calls this to print a case, so failures name the case rather than dump its fields.
void PrintTo(const MovementCase& c, std::ostream* os) {
    *os << c.name;
}

class CompetitorMovement : public ::testing::TestWithParam<MovementCase> {};

TEST_P(CompetitorMovement, SaysWhoIsAboveTheSellerAndHowTheyMoved) {
    const MovementCase& c = GetParam();
    const auto checkOf = [](int64_t time, int64_t seller, const std::vector<std::string>& skus) {
        CheckRecord record =
            seller > 0 ? FoundRecord(time, seller) : RecordOf(Outcome::NotFound, time);
        record.listed = PageOf(1, skus);
        return record;
    };
    const CheckRecord previous = checkOf(100, c.previousSeller, c.previous);
    const CheckRecord latest = checkOf(200, c.latestSeller, c.latest);
    const CompetitorView view =
        CompareCompetitors(latest, c.previous.empty() ? nullptr : &previous);
    std::vector<std::string> rows;
    for (const Competitor& row : view.rows) {
        rows.push_back(row.sku + ":" + std::string(MovementName(row.movement)) + ":" +
                       std::to_string(row.places));
    }
    EXPECT_EQ(rows, c.rows);
    // The view points back at the check it was built from.
    EXPECT_EQ(view.latest->time.utcSeconds, 200);
}

// In "OvertakerRises…" the seller drops from 3 to 4; "5" moves from 5 to 2 (up 3), "2" from 2 to 3
// (down 1), and "4", now below the seller, gives no row. In "SellerPassesBoth", products once
// above and now below are "out" by their own drop; one that has left the list is "out" by 0. The
// row without a SKU and the second "9" give no row.
INSTANTIATE_TEST_SUITE_P(
    Cases, CompetitorMovement,
    ::testing::Values(
        MovementCase{"FirstCheckAllNew", 0, {}, 3, {"1", "2", "S", "4"}, {"1:new:0", "2:new:0"}},
        MovementCase{"OvertakerRisesAndTheOvertakenFallsOut",
                     3,
                     {"1", "2", "S", "4", "5"},
                     4,
                     {"1", "5", "2", "S"},
                     {"1:same:0", "5:up:3", "2:down:1"}},
        MovementCase{
            "SellerPassesBoth", 3, {"1", "2", "S"}, 1, {"S", "1", "2"}, {"1:out:1", "2:out:1"}},
        MovementCase{
            "AboveLeftThePagesRead", 3, {"1", "2", "S"}, 2, {"1", "S"}, {"1:same:0", "2:out:0"}},
        MovementCase{"NotFoundNowEveryProductCounts",
                     2,
                     {"1", "S", "3"},
                     0,
                     {"3", "1", "", "9", "9"},
                     {"3:up:2", "1:down:1", "9:new:0"}},
        MovementCase{"AnAdListedTwiceCountsAtItsBestPlace",
                     0,
                     {"9", "1"},
                     4,
                     {"1", "9", "2", "S", "9"},
                     {"1:up:1", "9:down:1", "2:new:0"}}),
    [](const ::testing::TestParamInfo<MovementCase>& info) { return info.param.name; });

}  // namespace
}  // namespace velmora::tracking
