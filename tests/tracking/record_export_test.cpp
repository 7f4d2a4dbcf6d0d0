// Records as CSV (read back the way a spreadsheet reads it), TSV and JSON.
#include <gtest/gtest.h>

#include <ostream>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/tracking/store_fixture.h"
#include "tracking/csv.h"
#include "tracking/record_export.h"

namespace velmora::tracking {
namespace {

using testing::FoundRecord;
using testing::RecordOf;
using testing::ScratchFolder;

// A raw text and the exact cell CsvCell must produce for it.
struct CellCase {
    const char* name;
    std::string text;
    std::string cell;
};

// A failing case names itself.
inline void PrintTo(const CellCase& c, std::ostream* os) {
    *os << c.name;
}

class CsvCells : public ::testing::TestWithParam<CellCase> {};

// Cells are quoted when they hold a comma, a quote, CR or LF, with inner quotes doubled; a leading
// =, +, - or @ gets an apostrophe in front, and quoting comes after that, as the Formula case
// shows.
TEST_P(CsvCells, AreQuotedAndDisarmedAsSpreadsheetsNeed) {
    EXPECT_EQ(CsvCell(GetParam().text), GetParam().cell);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CsvCells,
    ::testing::Values(CellCase{"Plain", "手机壳", "手机壳"}, CellCase{"Empty", "", ""},
                      CellCase{"Comma", "a,b", "\"a,b\""},
                      CellCase{"Quote", "say \"hi\"", "\"say \"\"hi\"\"\""},
                      CellCase{"LineFeed", "a\nb", "\"a\nb\""},
                      CellCase{"CarriageReturn", "a\r\nb", "\"a\r\nb\""},
                      CellCase{"TabStaysPlain", "a\tb", "a\tb"},
                      CellCase{"Formula", "=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
                      CellCase{"Plus", "+86 10", "'+86 10"}, CellCase{"Minus", "-1", "'-1"},
                      CellCase{"At", "@SUM(A1)", "'@SUM(A1)"},
                      CellCase{"SignInside", "a=b+c-d@e", "a=b+c-d@e"}),
    [](const auto& info) { return std::string(info.param.name); });

// The rows as Python's csv module reads the file (as spreadsheet programs do:
// BOM dropped, quoted fields across lines), one JSON array per row.
std::string ReadBackWithPython(const std::filesystem::path& file) {
    // The path is wrapped in single quotes inside a shell command; utf-8-sig drops the byte order
    // mark, and newline='' lets quoted fields span lines.
    const std::string command =
        "python3 -c \"import csv, json, sys\n"
        "with open(sys.argv[1], encoding='utf-8-sig', newline='') as f:\n"
        "    for row in csv.reader(f): print(json.dumps(row, ensure_ascii=False))\" '" +
        file.string() + "'";
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return out;
    }
    char buffer[4096];
    std::size_t got = 0;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        out.append(buffer, got);
    }
    // A failed start or a non-zero exit status gives an empty string, which can never match an
    // expected read-back.
    return pclose(pipe) == 0 ? out : "";
}

TEST(RecordCsv, ASpreadsheetReadsEveryFieldBack) {
    // The read-back needs a python3 on the path, so without one the test is skipped, not failed.
    if (std::system("python3 -c '' 2>/dev/null") != 0) {
        GTEST_SKIP() << "python3 is not installed";
    }
    // Quotes, commas, a line feed, a tab, an emoji and brackets in the keyword and title must all
    // survive the round trip.
    CheckRecord hostile =
        FoundRecord(1715000000, 65, "手机壳 \"磁吸\", 新款", "标题\n第二行\t😀 ]*");
    // A condition starting with "=" is expected back as "'=1+1", kept as text rather than taken as
    // a formula.
    hostile.request.condition = "=1+1";
    hostile.link = "https://item.jd.com/1.html?a=1,2";
    hostile.engine = "builtin";
    hostile.request.area = "19_1601_0_0";
    const std::vector<CheckRecord> records{hostile, RecordOf(ranking::Outcome::Failed, 1715003600)};
    const std::string csv = RenderRecords(records, RecordFormat::Csv);
    // The document starts with the UTF-8 byte order mark EF BB BF, so spreadsheet programs detect
    // the encoding.
    ASSERT_EQ(csv.substr(0, 3), "\xEF\xBB\xBF");
    // The header runs from just after the mark to the first CRLF.
    EXPECT_EQ(csv.substr(3, csv.find("\r\n") - 3),
              "checkedUtc,checkedLocal,frontEnd,source,keyword,listAddress,order,match,condition,"
              "mode,pageAsked,pagesAsked,outcome,page,position,overallRank,pageProducts,pagesRead,"
              "title,link,ad,kind,reason,engine,area");

    ScratchFolder folder;
    const auto file = folder / "records.csv";
    testing::WriteBytes(file, csv);
    // The failed record reads back with 0 for position and rank, an empty ad cell and the reason
    // "timeout".
    EXPECT_EQ(ReadBackWithPython(file),
              "[\"checkedUtc\", \"checkedLocal\", \"frontEnd\", \"source\", \"keyword\", "
              "\"listAddress\", \"order\", \"match\", \"condition\", \"mode\", \"pageAsked\", "
              "\"pagesAsked\", \"outcome\", \"page\", \"position\", \"overallRank\", "
              "\"pageProducts\", \"pagesRead\", \"title\", \"link\", \"ad\", \"kind\", "
              "\"reason\", \"engine\", \"area\"]\n"
              "[\"2024-05-06T12:53:20Z\", \"2024-05-06T20:53:20+08:00\", \"tracked\", "
              "\"keyword\", \"手机壳 \\\"磁吸\\\", 新款\", \"\", \"relevance\", \"sku\", "
              "\"'=1+1\", \"walk\", \"\", \"5\", \"found\", \"2\", \"5\", \"65\", \"60\", \"2\", "
              "\"标题\\n第二行\\t😀 ]*\", \"https://item.jd.com/1.html?a=1,2\", \"false\", "
              "\"products\", \"\", \"builtin\", \"19_1601_0_0\"]\n"
              "[\"2024-05-06T13:53:20Z\", \"2024-05-06T21:53:20+08:00\", \"tracked\", "
              "\"keyword\", \"手机壳\", \"\", \"relevance\", \"sku\", \"100012043978\", \"walk\", "
              "\"\", \"5\", \"failed\", \"2\", \"0\", \"0\", \"60\", \"1\", \"\", \"\", \"\", "
              "\"failed\", \"timeout\", \"\", \"\"]\n");
}

TEST(RecordCsv, TheGenericDocumentHasTheMarkAHeaderAndCrlfLines) {
    // The mark comes first, every line including the last ends in CRLF, and "-x" is defused in the
    // same way as in the single cells.
    EXPECT_EQ(CsvDocument({"排名", "标题"}, {{"1", "a,b"}, {"2", "-x"}}),
              "\xEF\xBB\xBF排名,标题\r\n1,\"a,b\"\r\n2,'-x\r\n");
    // With no rows, only the mark and the header line remain.
    EXPECT_EQ(CsvDocument({"a"}, {}),
              "\xEF\xBB\xBF"
              "a\r\n");
}

TEST(RecordTsv, EscapesTabsLineBreaksAndBackslashes) {
    // Tab, line feed, backslash and CR are each written as a backslash escape: tab becomes \t and
    // a backslash becomes \\.
    CheckRecord record = FoundRecord(1715000000, 65, "a\tb", "one\ntwo\\three\r");
    const std::string tsv =
        RenderRecords(std::span<const CheckRecord>(&record, 1), RecordFormat::Tsv);
    const auto lineEnd = tsv.find('\n');
    EXPECT_EQ(tsv.substr(0, lineEnd).find("checkedUtc\tcheckedLocal\t"), 0u);
    const std::string row = tsv.substr(lineEnd + 1);
    EXPECT_EQ(row.back(), '\n');
    // No raw line break is left inside a row, so each record takes exactly one line.
    EXPECT_EQ(row.find('\n'), row.size() - 1) << "one line per record";
    EXPECT_NE(row.find("\ta\\tb\t"), std::string::npos) << row;
    EXPECT_NE(row.find("\tone\\ntwo\\\\three\\r\t"), std::string::npos) << row;
    int tabs = 0;
    for (const char c : row) {
        tabs += c == '\t';
    }
    // With escaped tabs, the row holds exactly one tab between each pair of fields and none inside
    // a field.
    EXPECT_EQ(tabs, static_cast<int>(RecordFieldNames().size()) - 1);
}

TEST(RecordJson, HasTheOutcomeKeysNumbersAndANullableAd) {
    CheckRecord found = FoundRecord(1715000000, 65, "k", "t \"q\"");
    found.ad = true;
    CheckRecord failed = RecordOf(ranking::Outcome::Failed, 1715000000);
    const std::vector<CheckRecord> records{found, failed};
    // One JSON object per line; counts are bare numbers, pageAsked stays a string, and ad is true
    // when set but null for the failed record.
    EXPECT_EQ(
        RenderRecords(records, RecordFormat::Json),
        "{\"checkedUtc\":\"2024-05-06T12:53:20Z\",\"checkedLocal\":\"2024-05-06T20:53:20+08:00\","
        "\"frontEnd\":\"tracked\",\"source\":\"keyword\",\"keyword\":\"k\",\"listAddress\":\"\","
        "\"order\":\"relevance\",\"match\":\"sku\",\"condition\":\"100012043978\","
        "\"mode\":\"walk\",\"pageAsked\":\"\",\"pagesAsked\":5,\"outcome\":\"found\","
        "\"page\":2,\"position\":5,\"overallRank\":65,\"pageProducts\":60,\"pagesRead\":2,"
        "\"title\":\"t \\\"q\\\"\",\"link\":\"https://item.jd.com/100012043978.html\","
        "\"ad\":true,\"kind\":\"products\",\"reason\":\"\",\"engine\":\"\",\"area\":\"\"}\n"
        "{\"checkedUtc\":\"2024-05-06T12:53:20Z\",\"checkedLocal\":\"2024-05-06T20:53:20+08:00\","
        "\"frontEnd\":\"tracked\",\"source\":\"keyword\",\"keyword\":\"手机壳\",\"listAddress\":"
        "\"\","
        "\"order\":\"relevance\",\"match\":\"sku\",\"condition\":\"100012043978\","
        "\"mode\":\"walk\",\"pageAsked\":\"\",\"pagesAsked\":5,\"outcome\":\"failed\","
        "\"page\":2,\"position\":0,\"overallRank\":0,\"pageProducts\":60,\"pagesRead\":1,"
        "\"title\":\"\",\"link\":\"\",\"ad\":null,\"kind\":\"failed\",\"reason\":\"timeout\","
        "\"engine\":\"\",\"area\":\"\"}\n");
}

// The export a seller opens: Chinese columns, the tracked check's name, words
// for the outcome, empty cells (not 0) where nothing was found, clickable links.
TEST(SellerCsv, ReadsAsASellerWouldWriteItByHand) {
    if (std::system("python3 -c '' 2>/dev/null") != 0) {
        GTEST_SKIP() << "python3 is not installed";
    }
    CheckRecord found = FoundRecord(1715000000, 65, "手机壳", "磁吸手机壳");
    // A link starting with "//" is expected back with "https:" in front, so it can be clicked.
    found.link = "//item.jd.com/100012043978.html";
    found.engine = "chromium";
    found.ad = false;
    CheckRecord notFound = RecordOf(ranking::Outcome::NotFound, 1715003600);
    notFound.engine = "http";
    CheckRecord failed = RecordOf(ranking::Outcome::Failed, 1715007200);
    CheckRecord oneOff = FoundRecord(1715010800, 3, "充电宝", "快充充电宝");
    // A one-off check with a different keyword matches no tracked check, so its tracked-name cell
    // is blank.
    oneOff.request.mode = ranking::RankMode::SinglePage;
    oneOff.request.pageText = "1";
    oneOff.ad = true;
    // Records whose request equals found.request get this check's name in the second column.
    const std::vector<TrackedCheck> tracked{{1, "磁吸壳", found.request, {}, {}}};
    const std::vector<CheckRecord> records{found, notFound, failed, oneOff};

    ScratchFolder folder;
    const auto file = folder / "records.csv";
    testing::WriteBytes(file, RenderRecords(records, RecordFormat::SellerCsv, tracked));
    // Times are local and have no offset; for the not-found and failed rows the page, position,
    // rank and ad cells are empty rather than 0.
    EXPECT_EQ(ReadBackWithPython(file),
              "[\"时间\", \"跟踪名称\", \"关键词/类目\", \"条件\", \"结果\", \"页\", \"位\", "
              "\"总排名\", \"广告\", \"引擎\", \"地区\", \"原因\", \"标题\", \"链接\"]\n"
              "[\"2024-05-06 20:53:20\", \"磁吸壳\", \"手机壳\", \"100012043978\", \"找到\", "
              "\"2\", \"5\", \"65\", \"否\", \"Chromium\", \"\", \"\", \"磁吸手机壳\", "
              "\"https://item.jd.com/100012043978.html\"]\n"
              "[\"2024-05-06 21:53:20\", \"磁吸壳\", \"手机壳\", \"100012043978\", "
              "\"前5页没有找到\", \"\", \"\", \"\", \"\", \"直接请求\", \"\", \"\", \"\", \"\"]\n"
              "[\"2024-05-06 22:53:20\", \"磁吸壳\", \"手机壳\", \"100012043978\", \"检查失败\", "
              "\"\", \"\", \"\", \"\", \"\", \"\", \"网络超时\", \"\", \"\"]\n"
              "[\"2024-05-06 23:53:20\", \"\", \"充电宝\", \"100012043978\", \"找到（广告位）\", "
              "\"1\", \"3\", \"3\", \"是\", \"\", \"\", \"\", \"快充充电宝\", "
              "\"https://item.jd.com/100012043978.html\"]\n");
}

TEST(RecordRendering, ALongExportIsToldItsRowsAndCanBeStoppedBetweenThem) {
    std::vector<CheckRecord> records;
    for (int i = 0; i < 7; ++i) {
        records.push_back(FoundRecord(1715000000 + i, i + 1, "手机壳", "标题"));
    }
    for (const RecordFormat format : {RecordFormat::Csv, RecordFormat::Tsv, RecordFormat::Json}) {
        std::vector<std::size_t> told;
        // With a batch of 3, the callback hears 0 before any row, then 3 and 6, then 7 at the end.
        const auto whole = RenderRecords(
            records, format,
            [&](std::size_t rows) {
                told.push_back(rows);
                return true;
            },
            3);
        ASSERT_TRUE(whole.has_value());
        // The same bytes as in one go.
        EXPECT_EQ(*whole, RenderRecords(records, format));
        EXPECT_EQ(told, (std::vector<std::size_t>{0, 3, 6, 7}));

        told.clear();
        const auto stopped = RenderRecords(
            records, format,
            [&](std::size_t rows) {
                told.push_back(rows);
                // Returning false at 3 stops the export, and no text is returned.
                return rows < 3;
            },
            3);
        EXPECT_FALSE(stopped.has_value());
        EXPECT_EQ(told, (std::vector<std::size_t>{0, 3}));
        // Stopped at the very end, too: nothing half-done is handed out.
        EXPECT_FALSE(RenderRecords(
                         records, format, [](std::size_t rows) { return rows < 7; }, 3)
                         .has_value());
    }
}

// Local times add the record's offset in seconds to the UTC instant.
TEST(RecordTimes, AreIso8601InUtcAndWithTheLocalOffset) {
    EXPECT_EQ(IsoUtc({0, 0}), "1970-01-01T00:00:00Z");
    EXPECT_EQ(IsoLocal({0, 0}), "1970-01-01T00:00:00+00:00");
    // 1709251199 is 23:59:59 UTC on 29 February 2024; at -3:30, 12600 seconds earlier, that is
    // 20:29:59 the same day.
    EXPECT_EQ(IsoLocal({1709251199, -(3 * 3600 + 30 * 60)}), "2024-02-29T20:29:59-03:30");
    EXPECT_EQ(IsoUtc({951782400, 0}), "2000-02-29T00:00:00Z");
    // A negative instant counts back from the epoch into 1969.
    EXPECT_EQ(IsoUtc({-1, 0}), "1969-12-31T23:59:59Z");
}

}  // namespace
}  // namespace velmora::tracking
