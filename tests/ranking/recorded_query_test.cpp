// The window's rank queries recorded into the check store, on the recording
// fake window against a fake marketplace, with a store in a scratch folder.
#include <gtest/gtest.h>

#include <ostream>

#include <chrono>
#include <future>
#include <memory>
#include <sstream>

#include "app/rank_tabs/keyword_tab.h"
#include "checks/check_recorder.h"
#include "marketplace_double/fake_pages.h"
#include "marketplace_double/header_lookup.h"
#include "marketplace_double/replies.h"
#include "tests/support/query_fixture.h"
#include "tests/tracking/store_fixture.h"
#include "tracking/check_store.h"
#include "ui/control_names.h"

namespace velmora::app {
namespace {

using checks::CheckRecorder;
using checks::IsWorthRecording;
using ranking::Outcome;
using ranking::RankMode;
using testing::FakeProduct;
using testing::QueryFixture;

// Adds a store path in a scratch folder and a log stream to QueryFixture; tests record through a
// CheckRecorder writing to StorePath() and logging to log.
class RecordedQueryTest : public QueryFixture {
  protected:
    // A keyword search by SKU, three pages unless a test passes another count.
    ranking::RankRequest Request(RankMode mode, std::string sku, int pages = 3) {
        ranking::RankRequest request;
        request.source = ranking::RankSource::KeywordSearch;
        request.keyword = "手机壳";
        request.match = ranking::MatchKind::Sku;
        request.condition = std::move(sku);
        request.mode = mode;
        request.pageCount = pages;
        return request;
    }

    // Reserves the keyword tab and arms its walk before running, as the click does; clearing
    // keywordWalkActive after this is how tests press the stop.
    ranking::RankOutcome Run(const ranking::RankRequest& request, CheckRecorder& recorder,
                             const web::CancelSource* pageCut = nullptr) {
        ReserveKeywordTab(*window);
        ArmWalk(*context, kKeywordTab, request);
        return RunRecordedRankQuery(*context, kKeywordTab, request, recorder, pageCut);
    }

    // Reopens the store from disk, so a test sees what was written; a failed open or read fails
    // the test and gives no records.
    std::vector<tracking::CheckRecord> Stored() const {
        auto opened = tracking::CheckStore::Open(StorePath());
        EXPECT_TRUE(opened.store) << opened.status.detail;
        if (!opened.store) {
            return {};
        }
        auto records = opened.store->Records();
        EXPECT_TRUE(records.ok()) << records.status.detail;
        return records.value;
    }

    // Tests that create a folder at this path make the store impossible to open.
    std::filesystem::path StorePath() const { return folder / "data" / "checks.sqlite3"; }

    tracking::testing::ScratchFolder folder;
    // Where the recorder reports problems: empty after a good record, one line for a problem seen
    // twice.
    std::ostringstream log;
};

struct RecordCase {
    const char* name;
    RankMode mode;
    std::string sku;
    bool sellerStops;  // the walk's stop button, pressed while page 1 loads
    Outcome outcome;
    int page;
    int position;
    // The page kind as stored, by its machine name, such as "products".
    const char* kind;
};

// A failing case names itself.
inline void PrintTo(const RecordCase& c, std::ostream* os) {
    *os << c.name;
}

class WindowRecords : public RecordedQueryTest, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(WindowRecords, EveryCompletedQueryAddsOneRecordAsTheWindow) {
    const RecordCase& c = GetParam();
    // Marketplace pages 1 to 6 of 30 products each, so a user page joins two of them.
    ServeSearchPages({{1, Products(1, 30)},
                      {2, Products(2, 30)},
                      {3, Products(3, 30)},
                      {4, Products(4, 30)},
                      {5, Products(5, 30)},
                      {6, Products(6, 30)}});
    if (c.sellerStops) {
        // The second pause is the one between page 1's halves.
        context->Session().SetPause([this, pauses = 0](int64_t) mutable {
            if (++pauses == 2) {
                // Clearing keywordWalkActive is the seller's stop, so the walk ends after page 1
                // as Stopped, as the WalkStoppedBySeller row expects.
                context->keywordWalkActive = 0;
            }
            return true;
        });
    }
    CheckRecorder recorder(StorePath(), &log);
    const auto request = Request(c.mode, c.sku);
    const ranking::RankOutcome outcome = Run(request, recorder);
    EXPECT_EQ(outcome.outcome, c.outcome);
    // A kept record leaves no problem and nothing in the log.
    EXPECT_FALSE(recorder.LastRecordProblem());
    EXPECT_TRUE(log.str().empty()) << log.str();

    const auto records = Stored();
    ASSERT_EQ(records.size(), 1u);
    const tracking::CheckRecord& record = records[0];
    EXPECT_EQ(record.frontEnd, tracking::FrontEnd::Window);
    // The request is stored whole, as given.
    EXPECT_EQ(record.request, request);
    EXPECT_EQ(record.outcome, c.outcome);
    EXPECT_EQ(record.page, c.page);
    EXPECT_EQ(record.position, c.position);
    EXPECT_EQ(record.kind, c.kind);
    // The ad flag has a value only for a found product.
    EXPECT_EQ(record.ad.has_value(), c.outcome == Outcome::Found);
    EXPECT_EQ(record.engine, "http");  // the plain client read the pages
    // The tab was rendered and released as without a store.
    EXPECT_TRUE(window->Enabled(ui::control::kSearchQueryButton));
    EXPECT_FALSE(window->Text(ui::control::kSearchHintBox).empty());
}

// Products(page, n) names its SKUs by the marketplace page and place: user
// page 2 is marketplace pages 3 and 4.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowRecords,
    ::testing::Values(RecordCase{"SinglePageNotFound", RankMode::SinglePage, "999999", false,
                                 Outcome::NotFound, 1, 0, "products"},
                      RecordCase{"WalkFound", RankMode::Walk, "3005", false, Outcome::Found, 2, 5,
                                 "products"},
                      RecordCase{"WalkStoppedBySeller", RankMode::Walk, "999999", true,
                                 Outcome::Stopped, 1, 0, "products"}),
    [](const auto& info) { return std::string(info.param.name); });

// With an area set, each request carries it in the query and in cookies: "19_1601_0_0" goes as
// ipLoc-djd=19-1601-0-0 and as areaId=19, its first part.
TEST_F(RecordedQueryTest, ADeliveryAreaGoesWithEveryRequestAndIsKeptWithTheRecord) {
    ServeSearchPages(
        {{1, Products(1, 30)}, {2, Products(2, 30)}, {3, Products(3, 30)}, {4, Products(4, 30)}});
    CheckRecorder recorder(StorePath(), &log);
    // SKU 3005 is on marketplace page 3, which is user page 2, so the walk reads two user pages,
    // four requests, before finding it.
    ranking::RankRequest request = Request(RankMode::Walk, "3005");
    request.area = "19_1601_0_0";
    EXPECT_EQ(Run(request, recorder).outcome, Outcome::Found);
    const auto requests = market.Requests();
    ASSERT_EQ(requests.size(), 4u);  // two user pages, two halves each
    for (const auto& sent : requests) {
        EXPECT_NE(sent.query.find("area=19_1601_0_0"), std::string::npos) << sent.target;
        const std::string cookies = testing::HeaderValue(sent, "Cookie").value_or("");
        EXPECT_NE(cookies.find("ipLoc-djd=19-1601-0-0"), std::string::npos) << cookies;
        EXPECT_NE(cookies.find("areaId=19"), std::string::npos) << cookies;
    }
    const auto records = Stored();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].request.area, "19_1601_0_0");

    // Without an area, the marketplace chooses: nothing of it is sent.
    Run(Request(RankMode::SinglePage, "999999"), recorder);
    const auto plain = market.Requests().back();
    EXPECT_EQ(plain.query.find("area="), std::string::npos) << plain.target;
    EXPECT_EQ(testing::HeaderValue(plain, "Cookie").value_or("").find("ipLoc-djd"),
              std::string::npos);
}

// Every /Search request gets a sign-in page; the record keeps the outcome Failed and the kind
// name, with rank and position left at 0.
TEST_F(RecordedQueryTest, AFailedQueryIsRecordedAsFailedWithItsKindNeverAsARank) {
    market.Serve("/Search", testing::HtmlReply(testing::SignInPage()));
    CheckRecorder recorder(StorePath(), &log);
    Run(Request(RankMode::SinglePage, "1"), recorder);
    const auto records = Stored();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].outcome, Outcome::Failed);
    EXPECT_EQ(records[0].kind, "sign-in");
    EXPECT_EQ(records[0].overallRank, 0);
    EXPECT_EQ(records[0].position, 0);
}

// Closing is cancelled before the run, so the query is cut off: the recorder must not create the
// store file and reports no problem.
TEST_F(RecordedQueryTest, AQueryCutOffByClosingIsNotRecordedAndTheStoreIsNotOpened) {
    ServeSearchPages({{1, Products(1, 30)}, {2, Products(2, 30)}});
    CheckRecorder recorder(StorePath(), &log);
    context->Session().Closing().Cancel();
    Run(Request(RankMode::Walk, "999999"), recorder);
    EXPECT_FALSE(std::filesystem::exists(StorePath()));
    EXPECT_FALSE(recorder.LastRecordProblem());
}

// A folder at the store path cannot be opened as a store: the query is still answered, the status
// line ends in kRecordNotKept, and the problem is logged once over both runs.
TEST_F(RecordedQueryTest, AStoreThatIsAFolderLeavesTheQueryAloneAndIsLoggedOnce) {
    ServeSearchPages({{1, Products(1, 30)}, {2, Products(2, 30)}});
    std::filesystem::create_directories(StorePath());
    CheckRecorder recorder(StorePath(), &log);
    for (int i = 0; i < 2; ++i) {
        // The third product of marketplace page 1, so the hint names page 1, place 3.
        const auto outcome = Run(Request(RankMode::SinglePage, Products(1, 30)[2].sku), recorder);
        EXPECT_EQ(outcome.outcome, Outcome::Found);
        EXPECT_EQ(window->Text(ui::control::kSearchHintBox), "在第1页的3位,单击查排名");
        const std::string status = window->Text(ui::control::kStatusLine);
        EXPECT_TRUE(status.starts_with("第1页：")) << status;
        EXPECT_TRUE(status.ends_with(kRecordNotKept)) << status;
        const auto problem = recorder.LastRecordProblem();
        ASSERT_TRUE(problem);
        EXPECT_EQ(problem->problem, tracking::StoreProblem::IsDirectory);
    }
    const std::string logged = log.str();
    EXPECT_NE(logged.find("is-directory"), std::string::npos) << logged;
    // The only newline is the last character, so both runs left a single line.
    EXPECT_EQ(logged.find('\n'), logged.size() - 1) << logged;  // one line for both
    EXPECT_TRUE(std::filesystem::is_directory(StorePath()));
}

// Once the folder is removed the next record is kept and LastRecordProblem is empty again, so it
// reflects only the latest attempt.
TEST_F(RecordedQueryTest, TheProblemClearsOnceARecordIsKeptAgain) {
    ServeSearchPages({{1, Products(1, 30)}, {2, Products(2, 30)}});
    std::filesystem::create_directories(StorePath());
    CheckRecorder recorder(StorePath(), &log);
    Run(Request(RankMode::SinglePage, "999999"), recorder);
    ASSERT_TRUE(recorder.LastRecordProblem());
    std::filesystem::remove(StorePath());
    Run(Request(RankMode::SinglePage, "999999"), recorder);
    EXPECT_FALSE(recorder.LastRecordProblem());
    EXPECT_EQ(Stored().size(), 1u);
}

// Requests the window answers as it always did, but whose outcome names no
// product or no page, so a record of it would chart as a rank it is not.
struct UnrecordedCase {
    const char* name;
    std::string keyword;
    std::string condition;
    RankMode mode;
    // The page as typed for a single-page query; "abc", "0", "2.5" and "" name no page.
    std::string pageText;
    // Pages to walk; 0 and -5 make a walk of no pages.
    int pageCount;
};

// A failing case names itself.
inline void PrintTo(const UnrecordedCase& c, std::ostream* os) {
    *os << c.name;
}

class UnrecordedQueries : public RecordedQueryTest,
                          public ::testing::WithParamInterface<UnrecordedCase> {};

// The window still answers and re-enables its button, but no record is attempted: no store file
// appears and no problem is reported.
TEST_P(UnrecordedQueries, AreAnsweredButNeverStored) {
    const UnrecordedCase& c = GetParam();
    ServeSearchPages({{1, Products(1, 30)}, {2, Products(2, 30)}});
    CheckRecorder recorder(StorePath(), &log);
    ranking::RankRequest request = Request(c.mode, c.condition, c.pageCount);
    request.keyword = c.keyword;
    request.pageText = c.pageText;
    Run(request, recorder);
    EXPECT_FALSE(window->Text(ui::control::kSearchHintBox).empty());
    EXPECT_TRUE(window->Enabled(ui::control::kSearchQueryButton));
    EXPECT_FALSE(std::filesystem::exists(StorePath()));
    EXPECT_FALSE(recorder.LastRecordProblem());
}

// Rows: an empty or blank condition, a page text that is no whole positive number, a walk of zero
// or fewer pages, and an empty keyword.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnrecordedQueries,
    ::testing::Values(
        UnrecordedCase{"EmptyCondition", "手机壳", "", RankMode::SinglePage, "1", 0},
        UnrecordedCase{"BlankCondition", "手机壳", "  ", RankMode::SinglePage, "1", 0},
        UnrecordedCase{"EmptyConditionWalk", "手机壳", "", RankMode::Walk, "1", 3},
        UnrecordedCase{"PageNotANumber", "手机壳", "1005", RankMode::SinglePage, "abc", 0},
        UnrecordedCase{"PageZero", "手机壳", "1005", RankMode::SinglePage, "0", 0},
        UnrecordedCase{"PageWithAFraction", "手机壳", "1005", RankMode::SinglePage, "2.5", 0},
        UnrecordedCase{"PageEmpty", "手机壳", "1005", RankMode::SinglePage, "", 0},
        UnrecordedCase{"WalkOfNoPages", "手机壳", "1005", RankMode::Walk, "1", 0},
        UnrecordedCase{"WalkOfMinusFivePages", "手机壳", "1005", RankMode::Walk, "1", -5},
        UnrecordedCase{"EmptyKeyword", "", "1005", RankMode::SinglePage, "1", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Spaces around the page number are allowed, but any other character means the page text names no
// page.
TEST(IsWorthRecording, APageNumberTypedWithSpacesStillNamesThePage) {
    ranking::RankRequest request;
    request.keyword = "手机壳";
    request.condition = "1005";
    request.pageText = " 3 ";
    EXPECT_TRUE(IsWorthRecording(request));
    request.pageText = "3页";
    EXPECT_FALSE(IsWorthRecording(request));
}

TEST_F(RecordedQueryTest, StopCutsOffAWalkPageThatNeverAnswersAndTheWalkIsRecordedAsStopped) {
    // The client the program runs with: only the stop can end this fetch soon.
    web::HttpClientOptions options;
    // The client cancels through the session's Closing source, and the fake marketplace never
    // answers /Search.
    options.cancel = &context->Session().Closing();
    options.marketplace = context->Hosts();
    options.proxy = web::ProxyRoute{};
    context->Session().SetHttpClient(std::make_shared<web::HttpClient>(options));
    testing::HttpReply silence = testing::HtmlReply("");
    silence.delivery = testing::Delivery::NeverAnswer;
    market.Serve("/Search", silence);
    CheckRecorder recorder(StorePath(), &log);
    web::CancelSource pageCut;
    const auto request = Request(RankMode::Walk, "999999", 5);
    // The walk runs on another thread because its first fetch blocks; the test waits until that
    // request arrives before pressing the stop.
    auto walk = std::async(std::launch::async, [&] { return Run(request, recorder, &pageCut); });
    ASSERT_TRUE(market.WaitForRequests(1, std::chrono::seconds(30)));
    // The seller's stop, then the cut its grace ends in.
    context->keywordWalkActive = 0;
    // Cancelling pageCut ends the pending fetch, and the walk reports Stopped with no pages read
    // rather than Failed.
    pageCut.Cancel();
    ASSERT_EQ(walk.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    const ranking::RankOutcome outcome = walk.get();
    EXPECT_EQ(outcome.outcome, Outcome::Stopped);
    EXPECT_EQ(outcome.pagesRead, 0);
    EXPECT_EQ(window->Text(ui::control::kStatusLine), "已停止");
    EXPECT_TRUE(window->Enabled(ui::control::kSearchWalkButton));
    // Only one /Search request: after the stop no further page is asked for.
    EXPECT_EQ(market.RequestsFor("/Search").size(), 1u);
    const auto records = Stored();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].outcome, Outcome::Stopped);
    EXPECT_EQ(records[0].pagesRead, 0);
}

// keywordWalkActive is cleared between ArmWalk and the run, so the walk sees the stop before any
// fetch: no request reaches the marketplace, and the outcome is Stopped.
TEST_F(RecordedQueryTest, StopClickedBeforeTheWorkerStartsEndsTheWalkBeforeAnyPage) {
    ServeSearchPages({{1, Products(1, 30)}, {2, Products(2, 30)}});
    CheckRecorder recorder(StorePath(), &log);
    const auto request = Request(RankMode::Walk, "999999", 5);
    ReserveKeywordTab(*window);
    ArmWalk(*context, kKeywordTab, request);  // the click
    context->keywordWalkActive = 0;           // the stop, before the worker runs
    const ranking::RankOutcome outcome =
        RunRecordedRankQuery(*context, kKeywordTab, request, recorder);
    EXPECT_EQ(outcome.outcome, Outcome::Stopped);
    EXPECT_TRUE(market.Requests().empty());
}

}  // namespace
}  // namespace velmora::app
