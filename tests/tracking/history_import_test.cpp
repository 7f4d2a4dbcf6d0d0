// The window's text history lines read back as records, including lines whose
// typed texts contain the line's own brackets.
#include <gtest/gtest.h>

#include <ostream>

#include <string>

#include "tests/tracking/store_fixture.h"
#include "tracking/check_store.h"
#include "tracking/history_import.h"
#include "ui/ranking_history.h"

namespace velmora::tracking {
namespace {

using ui::DetailKind;
using ui::FormatHistoryLine;
using ui::HistoryEntry;

// Eight hours in seconds, 28800.
constexpr int32_t kBeijing = 8 * 3600;
// Gives the same offset for any instant, so the expected local times do not depend on the
// machine's zone.
int32_t Beijing(int64_t) {
    return kBeijing;
}

// A found keyword line on page 3 at position 5 with overall rank 125, in the form the window
// writes.
HistoryEntry KeywordEntry() {
    HistoryEntry entry;
    entry.timeStamp = "2024-05-06 20:53:20";
    entry.orderCaption = "按销量查询";
    entry.matchCaption = "产品SKU匹配";
    entry.query = "手机壳 磁吸";
    entry.condition = "100012043978";
    entry.pageBox = "3";
    entry.position = "5";
    entry.rank = "125";
    entry.link = "https://item.jd.com/100012043978.html";
    return entry;
}

TEST(HistoryImport, AKeywordLineBecomesAFoundRecord) {
    const auto imported =
        ReadHistoryLines(FormatHistoryLine(DetailKind::Keyword, KeywordEntry()), Beijing);
    EXPECT_EQ(imported.unreadLines, 0);
    ASSERT_EQ(imported.records.size(), 1u);
    const CheckRecord& record = imported.records[0];
    EXPECT_EQ(IsoLocal(record.time), "2024-05-06T20:53:20+08:00");
    // Local 20:53:20 at +08:00 is 12:53:20 UTC, which is 1715000000.
    EXPECT_EQ(record.time.utcSeconds, 1715000000);
    EXPECT_EQ(record.frontEnd, FrontEnd::History);
    EXPECT_EQ(record.request.source, ranking::RankSource::KeywordSearch);
    EXPECT_EQ(record.request.order, ranking::SearchOrder::Sales);
    EXPECT_EQ(record.request.match, ranking::MatchKind::Sku);
    EXPECT_EQ(record.request.keyword, "手机壳 磁吸");
    EXPECT_EQ(record.request.condition, "100012043978");
    EXPECT_EQ(record.request.mode, ranking::RankMode::SinglePage);
    EXPECT_EQ(record.request.pageText, "3");
    EXPECT_EQ(record.outcome, ranking::Outcome::Found);
    EXPECT_EQ(record.page, 3);
    EXPECT_EQ(record.position, 5);
    EXPECT_EQ(record.overallRank, 125);
    // Rank 125 at position 5 on page 3 leaves 120 products on the two earlier pages, so 60 per
    // page.
    EXPECT_EQ(record.pageProducts, 60) << "worked out from the rank across pages";
    EXPECT_EQ(record.link, "https://item.jd.com/100012043978.html");
    EXPECT_EQ(record.kind, "products");
}

struct LineCase {
    const char* name;
    DetailKind kind;
    HistoryEntry entry;
};

// A failing case names itself.
inline void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

// On page 1 the overall rank equals the position; on any other page it is set to 125 so that it
// still lies past the first page.
HistoryEntry With(std::string query, std::string condition, std::string pageBox = "1") {
    HistoryEntry entry = KeywordEntry();
    entry.query = std::move(query);
    entry.condition = std::move(condition);
    entry.pageBox = std::move(pageBox);
    entry.rank = entry.pageBox == "1" ? entry.position : "125";
    return entry;
}

// A category line carries a list address where a keyword line has its query, no order caption,
// title matching and a page box of "0".
HistoryEntry CategoryEntry() {
    HistoryEntry entry = With("https://list.jd.com/list.html?cat=9987,653,655", "Galaxy S", "0");
    entry.orderCaption.clear();
    entry.matchCaption = "产品标题匹配";
    entry.rank = "5";
    return entry;
}

class HistoryLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(HistoryLines, KeepTheTypedTextsUnchanged) {
    const LineCase& param = GetParam();
    // Each line is written by the window's own formatter and read straight back, so only the
    // reader's handling of brackets, quotes and tabs is under test.
    const auto imported = ReadHistoryLines(FormatHistoryLine(param.kind, param.entry), Beijing);
    ASSERT_EQ(imported.records.size(), 1u) << FormatHistoryLine(param.kind, param.entry);
    const ranking::RankRequest& request = imported.records[0].request;
    // A category line's query is expected back as the list address, and a keyword line's as the
    // keyword.
    EXPECT_EQ(param.kind == DetailKind::Keyword ? request.keyword : request.listAddress,
              param.entry.query);
    EXPECT_EQ(request.condition, param.entry.condition);
    EXPECT_EQ(request.pageText, param.entry.pageBox);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HistoryLines,
    ::testing::Values(
        LineCase{"Plain", DetailKind::Keyword, With("手机壳", "壳")},
        LineCase{"Brackets", DetailKind::Keyword, With("[壳]*]", "]*在[ x ]*")},
        LineCase{"QuotesCommasTabs", DetailKind::Keyword, With("a \"b\", c\td", "\"x\",y")},
        LineCase{"Emoji", DetailKind::Keyword, With("😀 壳", "🛒")},
        LineCase{"PageWordInCondition", DetailKind::Keyword, With("壳", "第2页5位", "2")},
        LineCase{"Category", DetailKind::Category, CategoryEntry()}),
    [](const auto& info) { return std::string(info.param.name); });

// The test expects a line with no row selected to go unread, like a typed note and a date with
// month 13.
TEST(HistoryImport, LinesItCannotReadAreCountedAndBlankLinesIgnored) {
    HistoryEntry noRow = KeywordEntry();
    noRow.position = "";  // nothing was selected in the list
    noRow.rank = "";
    const std::string text = FormatHistoryLine(DetailKind::Keyword, KeywordEntry()) +
                             "a note the seller typed\r\n\r\n" +
                             FormatHistoryLine(DetailKind::Keyword, noRow) +
                             "2024-13-01 00:00:00：[按销量查询][产品SKU匹配]*搜索词：[x]\r\n" +
                             "   \r\n" + FormatHistoryLine(DetailKind::Category, CategoryEntry());
    const auto imported = ReadHistoryLines(text, Beijing);
    // The two well-formed lines are read; the note, the line without a position and the month-13
    // line are counted unread, while the empty and whitespace-only lines count as neither.
    EXPECT_EQ(imported.records.size(), 2u);
    EXPECT_EQ(imported.unreadLines, 3);
}

TEST(HistoryImport, ImportedLinesJoinTheStoreOnce) {
    testing::ScratchFolder folder;
    auto store = CheckStore::Open(folder / "checks.sqlite3").store;
    ASSERT_TRUE(store);
    const std::string text = FormatHistoryLine(DetailKind::Keyword, KeywordEntry()) +
                             FormatHistoryLine(DetailKind::Category, CategoryEntry());
    const auto imported = ReadHistoryLines(text, Beijing);
    // With the second argument set, records already stored are not added again: 2 are added the
    // first time and 0 when the same text is read and recorded again.
    EXPECT_EQ(store->RecordAll(imported.records, true).value, 2);
    EXPECT_EQ(store->RecordAll(ReadHistoryLines(text, Beijing).records, true).value, 0);
    EXPECT_EQ(store->Records().value.size(), 2u);
}

}  // namespace
}  // namespace velmora::tracking
