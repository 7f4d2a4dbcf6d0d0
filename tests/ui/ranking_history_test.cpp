/*
 * Tests the ranking history code through a FakeControls window: 时间_到文本 stamps, the OverallRank
 * arithmetic, ReadDetail's reading of a selected row, FormatHistoryLine's exact text, and
 * AddToHistory. AddToHistory reads one tab's controls, appends one line to the history box and
 * shows one confirmation. Each DetailKind reaches its own list, page box, query and condition
 * boxes through SourceOf, so the cases fill one kind's controls and check that the other kind's
 * play no part. Clocks are injected so every stamp is fixed.
 */
#include "ui/ranking_history.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/fake_controls.h"
#include "ui/control_names.h"
#include "ui/window_layout.h"

namespace velmora::ui {

// Defined in velmora::ui beside Detail so googletest finds it by argument lookup, and a failed
// comparison shows all three fields.
void PrintTo(const Detail& detail, std::ostream* out) {
    *out << "{rank \"" << detail.rank << "\", title \"" << detail.title << "\", link \""
         << detail.link << "\"}";
}

namespace {

using testing::FakeControls;

// Month, hour, minute and second are all below 10, so this stamp exercises zero padding.
constexpr LocalTime kMorning{2014, 7, 26, 9, 5, 3};

Clock FixedClock(LocalTime time) {
    return [time] { return time; };
}

// Fills a result list with `count` products at positions 1 to count.
void ListProducts(FakeControls& window, std::string_view list, int count) {
    // Row index i - 1 holds position i, so zero-based row r reads cell r + 1.
    for (int i = 1; i <= count; ++i) {
        const std::string n = std::to_string(i);
        window.AddRow(list, {n, "标题" + n, "http://item.example/" + n + ".html"});
    }
}

struct TimeCase {
    const char* name;
    LocalTime time;
    const char* text;
};

// A failing case names itself.
inline void PrintTo(const TimeCase& c, std::ostream* os) {
    *os << c.name;
}

class TimeToText : public ::testing::TestWithParam<TimeCase> {};

TEST_P(TimeToText, WritesTheFullYearAndTwoDigitFields) {
    // The year is written in full and every other field is padded to two digits, so {2014, 7, 26,
    // 9, 5, 3} becomes 2014-07-26 09:05:03.
    EXPECT_EQ(时间_到文本(GetParam().time), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Stamps, TimeToText,
    ::testing::Values(
        TimeCase{"LeadingZeros", kMorning, "2014-07-26 09:05:03"},
        TimeCase{"Midnight", {2024, 1, 2, 0, 0, 0}, "2024-01-02 00:00:00"},
        TimeCase{"LastSecondOfTheYear", {1999, 12, 31, 23, 59, 59}, "1999-12-31 23:59:59"}),
    [](const auto& info) { return std::string(info.param.name); });

struct RankCase {
    const char* name;
    DetailKind kind;
    const char* pageBox;
    int productsPerPage;
    const char* cell;
    const char* rank;
};

// A failing case names itself.
inline void PrintTo(const RankCase& c, std::ostream* os) {
    *os << c.name;
}

class OverallRankRule : public ::testing::TestWithParam<RankCase> {};

// For Keyword the rank is (page - 1) × page size + cell. Page 3 at 60 per page with cell 5 gives 2
// × 60 + 5 = 125. "2.5" gives 95, an empty page box counts as 0 and gives -55, and "2页" reads as 2
// (30 + 7 = 37). On page 1 the cell text comes back as written, so "05" stays "05".
TEST_P(OverallRankRule, CountsThePagesBeforeTheRow) {
    const RankCase& c = GetParam();
    EXPECT_EQ(OverallRank(c.kind, c.pageBox, c.productsPerPage, c.cell), c.rank);
}

constexpr DetailKind kKeyword = DetailKind::Keyword;
constexpr DetailKind kCategory = DetailKind::Category;

// An empty cell counts as 0 on a later page (page 3 gives 120) but stays empty on the first.
// Category keeps the cell where the page box is empty or negative. The last case needs all 13
// digits of 6000000000001 kept.
INSTANTIATE_TEST_SUITE_P(
    Pages, OverallRankRule,
    ::testing::Values(RankCase{"KeywordThirdPage", kKeyword, "3", 60, "5", "125"},
                      RankCase{"KeywordFirstPageKeepsTheCell", kKeyword, "1", 60, "05", "05"},
                      RankCase{"KeywordNearlyFirstPage", kKeyword, "1.00000001", 60, "5", "5"},
                      RankCase{"KeywordFractionalPage", kKeyword, "2.5", 60, "5", "95"},
                      RankCase{"KeywordEmptyPageBoxSubtractsAPage", kKeyword, "", 60, "5", "-55"},
                      RankCase{"KeywordNegativePage", kKeyword, "-2", 60, "5", "-175"},
                      RankCase{"KeywordPageWithTextAfterTheNumber", kKeyword, "2页", 30, "7", "37"},
                      RankCase{"KeywordNoRowOnTheFirstPage", kKeyword, "1", 60, "", ""},
                      RankCase{"KeywordNoRowOnALaterPage", kKeyword, "3", 60, "", "120"},
                      RankCase{"CategoryThirdPage", kCategory, "3", 60, "5", "125"},
                      RankCase{"CategoryEmptyPageBoxKeepsTheCell", kCategory, "", 60, "5", "5"},
                      RankCase{"CategoryNegativePageKeepsTheCell", kCategory, "-2", 60, "5", "5"},
                      RankCase{"CategoryNoRowOnALaterPage", kCategory, "2", 48, "", "48"},
                      RankCase{"ThirteenSignificantDigits", kKeyword, "100000000001", 60, "1",
                               "6000000000001"}),
    [](const auto& info) { return std::string(info.param.name); });

// Page box text, how many products the kind's own list holds, the zero-based selected row (-1 for
// none) and the expected Detail.
struct DetailCase {
    const char* name;
    DetailKind kind;
    const char* pageBox;
    int listed;
    int row;
    Detail detail;
};

// A failing case names itself.
inline void PrintTo(const DetailCase& c, std::ostream* os) {
    *os << c.name;
}

class DetailOfARow : public ::testing::TestWithParam<DetailCase> {};

TEST_P(DetailOfARow, TakesThePageSizeFromItsOwnList) {
    // The page size is the row count of the kind's own list: page 4 with 13 rows and row 12 (cell
    // 13) gives 3 × 13 + 13 = 52.
    const DetailCase& c = GetParam();
    FakeControls window;
    const DetailSource& source = SourceOf(c.kind);
    window.Put(source.pageBox, c.pageBox);
    ListProducts(window, source.list, c.listed);
    // The other tab's list shows a page of another size; it must not matter.
    const DetailSource& other = SourceOf(c.kind == kKeyword ? kCategory : kKeyword);
    ListProducts(window, other.list, 7);
    window.Put(other.pageBox, "9");

    EXPECT_EQ(ReadDetail(window, c.kind, c.row), c.detail);
    EXPECT_TRUE(window.Misuses().empty());
}

// With no row selected, the title and link are empty and the rank follows the empty-cell rule.
// Category page 3 with 48 rows and row 1 gives 2 × 48 + 2 = 98.
INSTANTIATE_TEST_SUITE_P(
    Rows, DetailOfARow,
    ::testing::Values(
        DetailCase{"KeywordThirdPage",
                   kKeyword,
                   "3",
                   60,
                   4,
                   {"125", "标题5", "http://item.example/5.html"}},
        DetailCase{"KeywordPageSizeIsTheListsRowCount",
                   kKeyword,
                   "4",
                   13,
                   12,
                   {"52", "标题13", "http://item.example/13.html"}},
        DetailCase{
            "KeywordFirstPage", kKeyword, "1", 60, 0, {"1", "标题1", "http://item.example/1.html"}},
        DetailCase{"KeywordNoRowSelected", kKeyword, "3", 60, -1, {"120", "", ""}},
        DetailCase{"KeywordNoRowOnTheFirstPage", kKeyword, "1", 60, -1, {"", "", ""}},
        DetailCase{"CategoryThirdPage",
                   kCategory,
                   "3",
                   48,
                   1,
                   {"98", "标题2", "http://item.example/2.html"}},
        DetailCase{"CategoryEmptyPageBox",
                   kCategory,
                   "",
                   48,
                   1,
                   {"2", "标题2", "http://item.example/2.html"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HistoryLine, KeywordLineJoinsItsPiecesExactly) {
    // The line is the stamp and a full-width colon, then the two captions in brackets. After them
    // come the search words, condition, page and position, overall rank and link, each after its
    // fixed label, ending in two CRLFs.
    HistoryEntry entry{"2014-07-26 09:05:03",
                       "按相关性查询",
                       "产品标题匹配",
                       "移动电源",
                       "充电宝 10000",
                       "2",
                       "5",
                       "65",
                       "http://item.example/1001.html"};
    EXPECT_EQ(FormatHistoryLine(kKeyword, entry),
              "2014-07-26 09:05:03：[按相关性查询][产品标题匹配]*搜索词：[移动电源]*匹配条件["
              "充电宝 10000]*在[2页5位]*关键词总排名：[65] *链接：http://item.example/"
              "1001.html\r\n\r\n");
}

TEST(HistoryLine, CategoryLineJoinsItsPiecesExactly) {
    // For Category the first caption is not written at all, the labels change to 类目 and 类目总排名, and
    // the page text " 03" is copied unchanged.
    HistoryEntry entry{"2014-07-26 09:05:03",
                       "",
                       "产品SKU匹配",
                       "http://list.example/list.html?cat=1315,1342,9736",
                       "1001",
                       " 03",
                       "7",
                       "127",
                       "http://item.example/1001.html"};
    EXPECT_EQ(FormatHistoryLine(kCategory, entry),
              "2014-07-26 09:05:03：[产品SKU匹配]*类目：[http://list.example/"
              "list.html?cat=1315,1342,9736]*匹配条件[1001]*在[ 03页7位]*类目总排名：[127] "
              "*链接：http://item.example/1001.html\r\n\r\n");
}

TEST(HistoryLine, PositionIsRewrittenAsANumberAndMissingPiecesStayEmpty) {
    // A default entry gives empty brackets for the missing pieces, but the position is reread as a
    // number: empty becomes 0 and "007" becomes 7.
    HistoryEntry entry;
    entry.timeStamp = "2014-07-26 09:05:03";
    entry.position = "";
    EXPECT_EQ(FormatHistoryLine(kKeyword, entry),
              "2014-07-26 09:05:03：[][]*搜索词：[]*匹配条件[]*在[页0位]*关键词总排名：[] "
              "*链接：\r\n\r\n");
    entry.position = "007";
    EXPECT_NE(FormatHistoryLine(kCategory, entry).find("在[页7位]"), std::string::npos);
}

struct ChoiceCase {
    const char* name;
    DetailKind kind;
    std::vector<const char*> select;
    const char* captions;  // the bracketed captions as the line shows them
};

// A failing case names itself.
inline void PrintTo(const ChoiceCase& c, std::ostream* os) {
    *os << c.name;
}

class HistoryChoices : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(HistoryChoices, OneLineWithTheSelectedCaptionsAndOneConfirmation) {
    const ChoiceCase& c = GetParam();
    FakeControls window;
    for (const char* radio : c.select) {
        window.Select(radio);
    }
    // The kind's own query, condition, page box and list are filled. The history box already holds
    // an earlier entry, which the new line must follow untouched.
    const DetailSource& source = SourceOf(c.kind);
    window.Put(source.query, "手机壳");
    window.Put(source.condition, "红色");
    window.Put(source.pageBox, "2");
    ListProducts(window, source.list, 10);
    window.Put(control::kHistoryBox, "earlier\r\n\r\n");

    // Row 4 holds position 5, while the rank "15" and the link are written as passed in.
    EXPECT_TRUE(
        AddToHistory(window, c.kind, 4, "15", "http://item.example/5.html", FixedClock(kMorning)));

    const std::string middle =
        c.kind == kKeyword ? "*搜索词：[手机壳]*匹配条件[红色]*在[2页5位]*关键词总排名：[15]"
                           : "*类目：[手机壳]*匹配条件[红色]*在[2页5位]*类目总排名：[15]";
    EXPECT_EQ(window.Text(control::kHistoryBox),
              std::string("earlier\r\n\r\n2014-07-26 09:05:03：") + c.captions + middle +
                  " *链接：http://item.example/5.html\r\n\r\n");
    // Exactly one confirmation is shown, and no control name is misused.
    const std::vector<MessageRequest> expected{MessageRequest{"提示", "添加成功!"}};
    EXPECT_EQ(window.Messages(), expected);
    EXPECT_TRUE(window.Misuses().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Radios, HistoryChoices,
    ::testing::Values(
        ChoiceCase{"RelevanceTitle", kKeyword, {}, "[按相关性查询][产品标题匹配]"},
        ChoiceCase{"RelevanceSku", kKeyword, {"单选框4"}, "[按相关性查询][产品SKU匹配]"},
        ChoiceCase{"SalesTitle", kKeyword, {"单选框2"}, "[按销量查询][产品标题匹配]"},
        ChoiceCase{"SalesSku", kKeyword, {"单选框2", "单选框4"}, "[按销量查询][产品SKU匹配]"},
        // The other tab's radio buttons play no part.
        ChoiceCase{
            "KeywordIgnoresCategoryMatch", kKeyword, {"单选框6"}, "[按相关性查询][产品标题匹配]"},
        ChoiceCase{"CategoryTitle", kCategory, {"单选框4"}, "[产品标题匹配]"},
        ChoiceCase{"CategorySku", kCategory, {"单选框6"}, "[产品SKU匹配]"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AddToHistory, TwoClicksGiveTwoLinesEachWithItsOwnTimeAndConfirmation) {
    FakeControls window;
    ListProducts(window, control::kSearchList, 3);
    int tick = 0;
    // Each reading advances the second by one, starting at 0.
    const Clock clock = [&tick] { return LocalTime{2014, 7, 26, 9, 5, tick++}; };

    AddToHistory(window, kKeyword, 0, "1", "a", clock);
    AddToHistory(window, kKeyword, 2, "3", "b", clock);

    const std::string history = window.Text(control::kHistoryBox);
    const std::string first = "2014-07-26 09:05:00：[按相关性查询]";
    // The second line carries 09:05:01, so the first click took exactly one reading of the clock.
    const std::string second = "2014-07-26 09:05:01：[按相关性查询]";
    ASSERT_EQ(history.find(first), 0u);
    const size_t at = history.find(second);
    ASSERT_NE(at, std::string::npos);
    // Nothing set the page box, so the page reads 1 from the window's opening state; rows 0 and 2
    // give positions 1 and 3.
    EXPECT_NE(history.substr(0, at).find("[1页1位]*关键词总排名：[1] *链接：a\r\n\r\n"),
              std::string::npos);
    EXPECT_NE(history.substr(at).find("[1页3位]*关键词总排名：[3] *链接：b\r\n\r\n"),
              std::string::npos);
    EXPECT_EQ(window.Messages().size(), 2u);
}

TEST(AddToHistory, AddsAndConfirmsNothingOnceTheWindowIsClosing) {
    FakeControls window;
    // Once closing, both kinds return false, leave the history box empty and show no confirmation.
    window.BeginClosing();
    EXPECT_FALSE(AddToHistory(window, kCategory, 0, "1", "a", FixedClock(kMorning)));
    EXPECT_FALSE(AddToHistory(window, kKeyword, 0, "1", "a", FixedClock(kMorning)));
    EXPECT_EQ(window.Text(control::kHistoryBox), "");
    EXPECT_TRUE(window.Messages().empty());
}

}  // namespace
}  // namespace velmora::ui
