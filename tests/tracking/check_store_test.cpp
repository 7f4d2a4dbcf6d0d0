// The store as a table of records written and read back, the tracked checks,
// the filters and the summaries the tracking list shows.
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <ostream>

#include <string>
#include <vector>

#include "tests/tracking/store_fixture.h"
#include "tracking/check_store.h"
#include "tracking/record_export.h"

namespace velmora::tracking {

// Failures print a record as the JSON line `velmora-check history` would.
void PrintTo(const CheckRecord& record, std::ostream* out) {
    *out << RenderRecords(std::span<const CheckRecord>(&record, 1), RecordFormat::Json);
}

namespace {

using ranking::Outcome;
using testing::FoundRecord;
using testing::RecordOf;
using testing::ScratchFolder;

// Opens or creates the store. A bad status is recorded as a non-fatal failure that names the
// problem and its detail, and the pointer, which may be empty, is handed back, so callers assert
// on it before use.
std::unique_ptr<CheckStore> OpenOrFail(const std::filesystem::path& path,
                                       const OpenOptions& options = {}) {
    OpenedStore opened = CheckStore::Open(path, options);
    EXPECT_TRUE(opened.status.ok())
        << StoreProblemName(opened.status.problem) << ": " << opened.status.detail;
    return std::move(opened.store);
}

// One record to write and read back, named by the case's title.
struct RoundTripCase {
    const char* name;
    CheckRecord record;
};

// A failing case names itself.
inline void PrintTo(const RoundTripCase& c, std::ostream* os) {
    *os << c.name;
}

// A found record at a fixed time with rank 65, whose keyword, match condition, title and link are
// the given texts.
CheckRecord WithTexts(std::string keyword, std::string condition, std::string title,
                      std::string link) {
    CheckRecord record = FoundRecord(1715000000, 65, std::move(keyword), std::move(title));
    record.request.condition = std::move(condition);
    record.link = std::move(link);
    return record;
}

// A record from the window front end for a category list rather than a keyword search: the keyword
// is cleared, it uses a title match with a condition holding quotes and a comma, it is in
// single-page mode with page text 0, and the ad flag is set, so many fields differ from
// FoundRecord's.
CheckRecord Category() {
    CheckRecord record = FoundRecord(1715000100, 7);
    record.frontEnd = FrontEnd::Window;
    record.request.source = ranking::RankSource::CategoryList;
    record.request.keyword.clear();
    record.request.listAddress = "https://list.jd.com/list.html?cat=9987,653,655&ev=exbrand_8557";
    record.request.match = ranking::MatchKind::Title;
    record.request.condition = "Galaxy \"S\", 256G";
    record.request.mode = ranking::RankMode::SinglePage;
    record.request.pageText = "0";
    record.ad = true;
    return record;
}

// A failed record whose kind and reason are free text; the round trip shows they are stored as
// written.
CheckRecord Failed() {
    CheckRecord record = RecordOf(Outcome::Failed, 1715000200);
    record.frontEnd = FrontEnd::Check;
    record.kind = "sign-in";  // a kind this build does not know by enum
    record.reason = "off-marketplace-redirect";
    return record;
}

// A negative time and an offset of −5:30 (−19800 s) test signed values; reset leaves the ad mark
// absent rather than false.
CheckRecord SalesOrderNoAdMark() {
    CheckRecord record = FoundRecord(-86400 * 2, 1);  // before the epoch
    record.time.utcOffsetSeconds = -5 * 3600 - 30 * 60;
    record.request.order = ranking::SearchOrder::Sales;
    record.ad.reset();
    return record;
}

class StoreRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// The record is written in one opening and read in another, so it is read from the file and not
// from anything the first store held.
TEST_P(StoreRoundTrip, ReadsBackWhatWasRecorded) {
    ScratchFolder folder;
    const auto path = folder / "checks.sqlite3";
    CheckRecord expected = GetParam().record;
    {
        auto store = OpenOrFail(path);
        ASSERT_TRUE(store);
        ASSERT_TRUE(store->Record(expected).ok());
    }
    auto store = OpenOrFail(path);
    ASSERT_TRUE(store);
    const auto records = store->Records();
    ASSERT_TRUE(records.ok()) << records.status.detail;
    ASSERT_EQ(records.value.size(), 1u);
    // The id is assigned by the store, so it is copied over; every other field must come back
    // equal.
    expected.id = records.value[0].id;
    EXPECT_EQ(records.value[0], expected);
}

// Texts with quotes, commas, line and tab breaks, emoji, brackets, a leading =, +, - or @,
// backslashes, bytes that are not UTF-8 and empty strings must all come back byte for byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoreRoundTrip,
    ::testing::Values(
        RoundTripCase{"Found", FoundRecord(1715000000, 65)},
        RoundTripCase{"QuotesAndCommas",
                      WithTexts("\"磁吸\", 手机壳", "a,\"b\"", "标题 \"引号\", 逗号", "x,y")},
        RoundTripCase{"LineBreaksAndTabs",
                      WithTexts("one\ntwo", "c\r\nd", "tab\there\nand\r\nbreaks", "l\tk")},
        RoundTripCase{"EmojiAndBrackets",
                      WithTexts("手机壳😀]*", "]*匹配条件[x]*在[", "🛒 [新品]*限时 ]*", "]*")},
        RoundTripCase{"FormulaLikeAndBackslashes",
                      WithTexts("=SUM(A1)", "+1", "-2 @home \\n \\", "@x")},
        RoundTripCase{"BytesThatAreNotUtf8", WithTexts("\xff\xfe", "\xc3", "a\x01z", "b")},
        RoundTripCase{"EmptyTitleAndLink", WithTexts("k", "c", "", "")},
        RoundTripCase{"CategorySinglePageWithAd", Category()},
        RoundTripCase{"FailedWithUnknownKind", Failed()},
        RoundTripCase{"NotFound", RecordOf(Outcome::NotFound, 1715000300)},
        RoundTripCase{"Stopped", RecordOf(Outcome::Stopped, 1715000400)},
        RoundTripCase{"SalesOrderNoAdMarkNegativeOffset", SalesOrderNoAdMark()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CheckStore, RequestsTitlesAndLinksAreStoredOnce) {
    ScratchFolder folder;
    const auto path = folder / "checks.sqlite3";
    auto store = OpenOrFail(path);
    ASSERT_TRUE(store);
    std::vector<CheckRecord> records;
    // Thirty records of one request and title, differing only in time and rank, then one with
    // another keyword and title.
    for (int day = 0; day < 30; ++day) {
        records.push_back(FoundRecord(1715000000 + day * 86400, 10 + day));
    }
    records.push_back(FoundRecord(1716000000, 3, "另一个词", "另一个标题"));
    const auto added = store->RecordAll(records);
    ASSERT_TRUE(added.ok()) << added.status.detail;
    // RecordAll reports how many records it added.
    EXPECT_EQ(added.value, 31);
    // The store is closed so the file can be read with SQLite directly.
    store.reset();

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    // Runs a query and reads the integer in the first column of its first row.
    auto count = [&](const char* sql) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
        sqlite3_step(statement);
        const int64_t value = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
        return value;
    };
    // Every record gets its own row, but requests and titles are shared: two keywords give two
    // requests and two titles, and the links table holds a single row.
    EXPECT_EQ(count("SELECT count(*) FROM checks"), 31);
    EXPECT_EQ(count("SELECT count(*) FROM requests"), 2);
    EXPECT_EQ(count("SELECT count(*) FROM titles"), 2);
    EXPECT_EQ(count("SELECT count(*) FROM links"), 1);
    sqlite3_close(db);
}

TEST(CheckStore, FiltersByTrackedCheckAndTimeRange) {
    ScratchFolder folder;
    auto store = OpenOrFail(folder / "checks.sqlite3");
    ASSERT_TRUE(store);
    const CheckRecord ours = FoundRecord(1000, 5);
    const CheckRecord other = FoundRecord(1500, 9, "别的词");
    ASSERT_TRUE(store->AddTracked("手机壳 SKU", ours.request).ok());
    // The tracked check follows ours' request; the records at 2000 and 3000 share it through
    // FoundRecord's defaults, while other's keyword makes it another request.
    std::vector<CheckRecord> records{ours, other, FoundRecord(2000, 4), FoundRecord(3000, 8)};
    ASSERT_TRUE(store->RecordAll(records).ok());

    auto times = [&](const RecordFilter& filter) {
        std::vector<int64_t> found;
        const auto result = store->Records(filter);
        EXPECT_TRUE(result.ok()) << result.status.detail;
        for (const CheckRecord& record : result.value) {
            found.push_back(record.time.utcSeconds);
        }
        return found;
    };
    RecordFilter trackedSince = RecordFilter::OfTracked("手机壳 SKU");
    trackedSince.sinceUtc = 1001;
    // With no filter, every record comes back in time order.
    EXPECT_EQ(times({}), (std::vector<int64_t>{1000, 1500, 2000, 3000}));
    EXPECT_EQ(times(RecordFilter::OfTracked("手机壳 SKU")),
              (std::vector<int64_t>{1000, 2000, 3000}));
    // Between includes its start and leaves out its end: 1500 is in and 3000 is out.
    EXPECT_EQ(times(RecordFilter::Between(1500, 3000)), (std::vector<int64_t>{1500, 2000}));
    // A tracked filter with sinceUtc drops 1000 and keeps the later two records of its series.
    EXPECT_EQ(times(trackedSince), (std::vector<int64_t>{2000, 3000}));
    // An unknown tracked name is an error, not an empty list.
    EXPECT_EQ(store->Records(RecordFilter::OfTracked("nobody")).status.problem,
              StoreProblem::NoSuchName);
}

TEST(CheckStore, TrackedChecksAreAddedRenamedEditedAndRemovedByName) {
    ScratchFolder folder;
    auto store = OpenOrFail(folder / "checks.sqlite3");
    ASSERT_TRUE(store);
    ranking::RankRequest first = FoundRecord(0, 1).request;
    ranking::RankRequest second = Category().request;

    // Names may hold quotes, commas and non-ASCII text; the added check returns the request as
    // given.
    const auto added = store->AddTracked("壳 \"A\", 1", first);
    ASSERT_TRUE(added.ok()) << added.status.detail;
    EXPECT_EQ(added.value.request, first);
    ASSERT_TRUE(store->AddTracked("category", second).ok());
    // A taken name and an empty one are refused; RenameTracked applies the same two rules and adds
    // NoSuchName for a missing source.
    EXPECT_EQ(store->AddTracked("category", first).status.problem, StoreProblem::NameTaken);
    EXPECT_EQ(store->AddTracked("", first).status.problem, StoreProblem::EmptyName);

    EXPECT_EQ(store->RenameTracked("category", "壳 \"A\", 1").problem, StoreProblem::NameTaken);
    EXPECT_EQ(store->RenameTracked("missing", "x").problem, StoreProblem::NoSuchName);
    EXPECT_EQ(store->RenameTracked("category", "").problem, StoreProblem::EmptyName);
    ASSERT_TRUE(store->RenameTracked("category", "类目 Galaxy").ok());

    ranking::RankRequest edited = first;
    edited.pageCount = 10;
    // EditTracked replaces the request under an unchanged name.
    ASSERT_TRUE(store->EditTracked("壳 \"A\", 1", edited).ok());
    EXPECT_EQ(store->EditTracked("missing", edited).problem, StoreProblem::NoSuchName);

    const auto listed = store->TrackedChecks();
    ASSERT_TRUE(listed.ok());
    ASSERT_EQ(listed.value.size(), 2u);
    EXPECT_EQ(listed.value[0].name, "壳 \"A\", 1");
    EXPECT_EQ(listed.value[0].request, edited);
    EXPECT_EQ(listed.value[1].name, "类目 Galaxy");
    EXPECT_EQ(listed.value[1].request, second);
    EXPECT_EQ(store->FindTracked("类目 Galaxy").value.request, second);

    // A record is made before the check is removed, to show that removal leaves records in place.
    ASSERT_TRUE(store->Record(FoundRecord(5, 3)).ok());
    ASSERT_TRUE(store->RemoveTracked("类目 Galaxy").ok());
    EXPECT_EQ(store->RemoveTracked("类目 Galaxy").problem, StoreProblem::NoSuchName);
    EXPECT_EQ(store->FindTracked("类目 Galaxy").status.problem, StoreProblem::NoSuchName);
    EXPECT_EQ(store->TrackedChecks().value.size(), 1u);
    EXPECT_EQ(store->Records().value.size(), 1u) << "records outlive their tracked check";
}

TEST(CheckStore, SummariesGiveTheLatestRecordAndTheLastFoundBeforeIt) {
    ScratchFolder folder;
    auto store = OpenOrFail(folder / "checks.sqlite3");
    ASSERT_TRUE(store);
    const ranking::RankRequest request = FoundRecord(0, 1).request;
    ASSERT_TRUE(store->AddTracked("never run", Category().request).ok());
    ASSERT_TRUE(store->AddTracked("daily", request).ok());
    // Two records in the same second: the later one, by order of recording, is the latest.
    std::vector<CheckRecord> records{FoundRecord(100, 20), FoundRecord(200, 12),
                                     RecordOf(Outcome::Failed, 300), FoundRecord(300, 9)};
    // The failed and found records at 300 tie on time; the found one was recorded second.
    ASSERT_TRUE(store->RecordAll(records).ok());

    const auto summaries = store->TrackedSummaries();
    ASSERT_TRUE(summaries.ok()) << summaries.status.detail;
    ASSERT_EQ(summaries.value.size(), 2u);
    // A tracked check with no records is still listed, with both the latest and the last found
    // empty.
    EXPECT_EQ(summaries.value[0].check.name, "never run");
    EXPECT_FALSE(summaries.value[0].last);
    EXPECT_FALSE(summaries.value[0].lastFound);
    const TrackedSummary& daily = summaries.value[1];
    ASSERT_TRUE(daily.last && daily.lastFound);
    // The latest is the found rank 9; the last found before it is 12 at 200, since the failure in
    // between was not found.
    EXPECT_EQ(daily.last->overallRank, 9);
    EXPECT_EQ(daily.lastFound->overallRank, 12);
}

TEST(CheckStore, ImportingTheSameRecordsTwiceAddsThemOnce) {
    ScratchFolder folder;
    auto store = OpenOrFail(folder / "checks.sqlite3");
    ASSERT_TRUE(store);
    std::vector<CheckRecord> records{FoundRecord(100, 3), FoundRecord(200, 4)};
    for (CheckRecord& record : records) {
        record.frontEnd = FrontEnd::History;
    }
    // The second argument asks RecordAll to skip records already stored; here both are new.
    EXPECT_EQ(store->RecordAll(records, true).value, 2);
    records.push_back(FoundRecord(300, 5));
    records.back().frontEnd = FrontEnd::History;
    const auto again = store->RecordAll(records, true);
    ASSERT_TRUE(again.ok());
    // Re-importing all three adds only the record at 300.
    EXPECT_EQ(again.value, 1);
    EXPECT_EQ(store->Records().value.size(), 3u);
}

TEST(CheckStore, AWriterHoldingTheStorePastTheTimeOutIsReportedAsBusy) {
    ScratchFolder folder;
    const auto path = folder / "checks.sqlite3";
    // A 20 ms busy timeout keeps the wait short.
    auto store = OpenOrFail(path, {.busyTimeoutMs = 20});
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->Record(FoundRecord(100, 3)).ok());

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock on the second connection and holds it until COMMIT.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    // Both a record and a tracked check fail as Busy once the timeout runs out.
    const StoreStatus busy = store->Record(FoundRecord(200, 4));
    EXPECT_EQ(busy.problem, StoreProblem::Busy) << busy.detail;
    EXPECT_EQ(store->AddTracked("x", FoundRecord(0, 1).request).status.problem, StoreProblem::Busy);
    // Reading goes on while another program writes.
    EXPECT_EQ(store->Records().value.size(), 1u);
    ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);

    // With the lock released, the same write goes through.
    EXPECT_TRUE(store->Record(FoundRecord(200, 4)).ok());
    EXPECT_EQ(store->Records().value.size(), 2u);
}

TEST(CheckStore, AFirstVersionStoreGainsEnginesAndAlertsAndKeepsItsRecords) {
    ScratchFolder folder;
    const auto path = folder / "checks.sqlite3";
    // The record is written at the current schema, then rewound below: the engine, alert and
    // competitor columns and the listed and products tables are dropped, requests is rebuilt
    // without its area column, and user_version is set back to 1.
    CheckRecord old = FoundRecord(100, 7);
    {
        auto store = OpenOrFail(path);
        ASSERT_TRUE(store);
        ASSERT_TRUE(store->Record(old).ok());
        ASSERT_TRUE(store->AddTracked("手机壳", old.request).ok());
    }
    // The store as the first version wrote it.
    ASSERT_TRUE(testing::RunSql(path,
                                "ALTER TABLE checks DROP COLUMN engine; "
                                "ALTER TABLE tracked DROP COLUMN alert_drop; "
                                "ALTER TABLE tracked DROP COLUMN alert_pages; "
                                "ALTER TABLE tracked DROP COLUMN alert_failures; "
                                "ALTER TABLE tracked DROP COLUMN competitors; "
                                "DROP TABLE listed; DROP TABLE products; "
                                "CREATE TABLE requests_before (id INTEGER PRIMARY KEY, "
                                "source TEXT NOT NULL, keyword TEXT NOT NULL, "
                                "list_address TEXT NOT NULL, sort_order TEXT NOT NULL, "
                                "match_kind TEXT NOT NULL, condition TEXT NOT NULL, "
                                "mode TEXT NOT NULL, page_text TEXT NOT NULL, "
                                "page_count INTEGER NOT NULL, UNIQUE (source, keyword, "
                                "list_address, sort_order, match_kind, condition, mode, "
                                "page_text, page_count)); "
                                "INSERT INTO requests_before SELECT id, source, keyword, "
                                "list_address, sort_order, match_kind, condition, mode, "
                                "page_text, page_count FROM requests; DROP TABLE requests; "
                                "ALTER TABLE requests_before RENAME TO requests; "
                                "PRAGMA user_version = 1"));
    {
        // Opened only for reading, it is read as it is.
        OpenOptions reading;
        // A read-only opening leaves the schema at 1 and reads the missing columns as defaults: an
        // empty engine and default alert rules.
        reading.readOnly = true;
        auto opened = CheckStore::Open(path, reading);
        ASSERT_TRUE(opened.store) << opened.status.detail;
        EXPECT_EQ(opened.store->SchemaVersion(), 1);
        const auto records = opened.store->Records();
        ASSERT_TRUE(records.ok()) << records.status.detail;
        ASSERT_EQ(records.value.size(), 1u);
        EXPECT_EQ(records.value[0].engine, "");
        const auto tracked = opened.store->TrackedChecks();
        ASSERT_TRUE(tracked.ok()) << tracked.status.detail;
        ASSERT_EQ(tracked.value.size(), 1u);
        EXPECT_EQ(tracked.value[0].alerts, AlertRules{});
        EXPECT_TRUE(opened.store->TrackedSummaries().ok());
    }
    // A writable opening upgrades the file to kSchemaVersion.
    auto store = OpenOrFail(path);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->SchemaVersion(), kSchemaVersion);
    CheckRecord read = FoundRecord(200, 5);
    read.engine = "chromium";
    // A record written after the upgrade keeps its engine.
    ASSERT_TRUE(store->Record(read).ok());
    const auto records = store->Records();
    ASSERT_TRUE(records.ok());
    ASSERT_EQ(records.value.size(), 2u);
    old.id = records.value[0].id;
    EXPECT_EQ(records.value[0], old);  // every field as it was, the engine not known
    EXPECT_EQ(records.value[1].engine, "chromium");
    EXPECT_EQ(store->FindTracked("手机壳").value.alerts, AlertRules{});
    // Migrated requests have an empty area.
    EXPECT_EQ(store->FindTracked("手机壳").value.request.area, "");
    // The same search for another delivery area is another request and series.
    CheckRecord elsewhere = FoundRecord(300, 40);
    elsewhere.request.area = "19_1601_0_0";
    ASSERT_TRUE(store->Record(elsewhere).ok());
    // The record with another area stays out of the old series, which still holds the records at
    // 100 and 200.
    EXPECT_EQ(store->Records(RecordFilter::OfTracked("手机壳")).value.size(), 2u);
    // Tracking that request picks up only its own record.
    ASSERT_TRUE(store->AddTracked("广州", elsewhere.request).ok());
    const auto inArea = store->Records(RecordFilter::OfTracked("广州"));
    ASSERT_EQ(inArea.value.size(), 1u);
    EXPECT_EQ(inArea.value[0].request.area, "19_1601_0_0");
    // The two requests differ in area alone, and that is enough to part them.
    EXPECT_FALSE(SameSeries(old.request, elsewhere.request));
}

TEST(CheckStore, ATrackedChecksAlertsAreKeptAndReadWhereverItIsRead) {
    ScratchFolder folder;
    auto store = OpenOrFail(folder / "checks.sqlite3");
    ASSERT_TRUE(store);
    const CheckRecord record = FoundRecord(100, 7);
    ASSERT_TRUE(store->AddTracked("手机壳", record.request).ok());
    // A new tracked check starts with the rules {10, 0, 3}.
    EXPECT_EQ(store->FindTracked("手机壳").value.alerts, (AlertRules{10, 0, 3}));
    const AlertRules set{5, 2, 0};
    ASSERT_TRUE(store->SetTrackedAlerts("手机壳", set).ok());
    // Rules that are set read back the same through FindTracked, TrackedChecks and
    // TrackedSummaries.
    EXPECT_EQ(store->FindTracked("手机壳").value.alerts, set);
    EXPECT_EQ(store->TrackedChecks().value.at(0).alerts, set);
    EXPECT_EQ(store->TrackedSummaries().value.at(0).check.alerts, set);
    // Editing the request or the name keeps them.
    ASSERT_TRUE(store->RenameTracked("手机壳", "壳").ok());
    EXPECT_EQ(store->FindTracked("壳").value.alerts, set);
    EXPECT_EQ(store->SetTrackedAlerts("无此名", set).problem, StoreProblem::NoSuchName);
    // A negative value is refused.
    EXPECT_FALSE(store->SetTrackedAlerts("壳", AlertRules{-1, 0, 0}).ok());
}

// Editing a tracked check's pages keeps its history; another condition
// starts a new series. One-off queries of the same request are left out
// where only the tracked runs are asked for.
TEST(CheckStore, ATrackedSeriesOutlivesAPageEditAndLeavesOneOffChecksOutWhenAsked) {
    ScratchFolder folder;
    auto store = OpenOrFail(folder / "checks.sqlite3");
    ASSERT_TRUE(store);
    // The check is tracked with a 50-page request; the later records differ from it only in page
    // count, in front end and single-page mode, and in keyword.
    CheckRecord fifty = FoundRecord(100, 70);
    fifty.request.pageCount = 50;
    ASSERT_TRUE(store->AddTracked("甲", fifty.request).ok());
    CheckRecord twenty = FoundRecord(200, 65);
    twenty.request.pageCount = 20;
    CheckRecord oneOff = FoundRecord(300, 3);
    oneOff.frontEnd = FrontEnd::Window;
    oneOff.request.mode = ranking::RankMode::SinglePage;
    oneOff.request.pageText = "1";
    CheckRecord other = FoundRecord(400, 9, "充电宝");
    ASSERT_TRUE(store->RecordAll(std::vector<CheckRecord>{fifty, twenty, oneOff, other}).ok());
    // The tracked request is edited to 20 pages before reading, so both page counts must fall in
    // its series.
    ASSERT_TRUE(store->EditTracked("甲", twenty.request).ok());

    const auto times = [&](bool runsOnly) {
        std::vector<int64_t> seen;
        for (const CheckRecord& record :
             store->Records(RecordFilter::OfTracked("甲", runsOnly)).value) {
            seen.push_back(record.time.utcSeconds);
        }
        return seen;
    };
    // All records of the series include the one-off at 300; asking for runs only leaves it out.
    EXPECT_EQ(times(false), (std::vector<int64_t>{100, 200, 300}));
    EXPECT_EQ(times(true), (std::vector<int64_t>{100, 200}));
    // Summaries follow the same split: with the one-off, the latest is 300 and the last found
    // before it 200; without it, the latest is 200 and the last found 100.
    const TrackedSummary all = store->TrackedSummaries(false).value.at(0);
    EXPECT_EQ(all.last->time.utcSeconds, 300);
    EXPECT_EQ(all.lastFound->time.utcSeconds, 200);
    const TrackedSummary runs = store->TrackedSummaries(true).value.at(0);
    EXPECT_EQ(runs.last->time.utcSeconds, 200);
    EXPECT_EQ(runs.lastFound->time.utcSeconds, 100);

    // A request with another keyword is a new series and holds only the record at 400.
    ASSERT_TRUE(store->EditTracked("甲", other.request).ok());
    EXPECT_EQ(times(false), (std::vector<int64_t>{400}));
    EXPECT_TRUE(SameSeries(fifty.request, oneOff.request));
    EXPECT_FALSE(SameSeries(fifty.request, other.request));
}

TEST(CheckStore, CreatesItsFoldersAndIsInWalModeAtTheCurrentSchemaVersion) {
    ScratchFolder folder;
    // Two folders that do not yet exist lie above the file.
    const auto path = folder / "new" / "folders" / "checks.sqlite3";
    auto store = OpenOrFail(path);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->SchemaVersion(), kSchemaVersion);
    EXPECT_FALSE(store->ReadOnly());
    store.reset();
    // Reopened directly, the file reports WAL journal mode and a user_version equal to
    // kSchemaVersion.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &statement, nullptr);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "wal");
    sqlite3_finalize(statement);
    sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &statement, nullptr);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(statement, 0), kSchemaVersion);
    sqlite3_finalize(statement);
    sqlite3_close(db);
}

}  // namespace
}  // namespace velmora::tracking
