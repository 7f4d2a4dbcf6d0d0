/*
 * Tests the settings file kept in the documents folder: which edit boxes are written, how line
 * breaks fit on one line, how GB18030 and UTF-8 files are told apart, and how lines and bytes that
 * are not the program's own are kept. It also covers saving through a storage whose write, flush
 * or commit can fail, damaged or odd files, backups of an undecodable history, and reporting a
 * failed save at close. A SettingsFile is built from a documents folder and, optionally, a storage
 * and a data folder. Restore fills FakeControls from the file, Save writes the non-excluded boxes
 * back, and SaveAtClose and ReportEarlierFailure turn a failed save into a message either now or
 * at the next start. Free functions such as EncodeLineBreaks, DetectSettingsEncoding,
 * RestoredTexts and SaveSettings are tested on their own.
 */
#include "app/settings_file.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <ostream>
#include <set>

#include "app/ini_document.h"
#include "tests/app/failing_writer.h"
#include "tests/support/fake_controls.h"
#include "tests/tracking/store_fixture.h"
#include "ui/window_layout.h"
#include "web/codec.h"

namespace velmora::app {
namespace {

namespace fs = std::filesystem;
using tracking::testing::FileBytes;
using tracking::testing::FolderEntries;
using tracking::testing::WriteBytes;

// Each test gets a new temporary home. Documents and Data are paths under it that exist only once
// a test or a save creates them.
class SettingsFileTest : public ::testing::Test {
  protected:
    // A documents folder that does not exist yet, as on a fresh account.
    fs::path Documents() const { return fs::path(home_.path().toStdString()) / "Documents"; }
    fs::path Data() const { return fs::path(home_.path().toStdString()) / "data"; }
    // The saved file is decoded as GB18030 before parsing, so tests that use this expect the save
    // to write that encoding.
    IniDocument SavedFile() const {
        return IniDocument::Parse(web::Gb18030ToUtf8(FileBytes(Documents() / "Tarnevo.ini")));
    }

    // QTemporaryDir removes the folder and everything in it when the fixture is destroyed.
    QTemporaryDir home_;
};

// The exact set of boxes that IsExcludedFromSave lets through must be these six, so adding or
// renaming a box in the window layout shows up here.
TEST(SettingsRules, ExactlySixBoxesAreWritten) {
    std::set<std::string_view> written;
    for (std::string_view box : ui::EditBoxNames()) {
        if (!IsExcludedFromSave(box)) {
            written.insert(box);
        }
    }
    EXPECT_EQ(written, (std::set<std::string_view>{"编辑框6", "编辑框13", "编辑框15", "编辑框16",
                                                   "编辑框20", "编辑框21"}));
    // The substring test also skips 编辑框1, which occurs inside 编辑框17.
    EXPECT_TRUE(IsExcludedFromSave("编辑框1"));
}

// A line-break case holds the box's text, the one-line stored form, and what decoding gives back;
// the last differs from the text when the input had a lone CR or LF.
struct LineBreakCase {
    const char* name;
    const char* text;
    const char* stored;
    const char* restored;
};

void PrintTo(const LineBreakCase& c, std::ostream* os) {
    *os << c.name;
}

class SettingsLineBreaks : public ::testing::TestWithParam<LineBreakCase> {};

// Encoding and decoding are checked separately, not as a round trip. MarkInTheText shows that a
// mark already present in a text is not escaped, so it decodes into CRLF.
TEST_P(SettingsLineBreaks, AreStoredOnOneLine) {
    EXPECT_EQ(EncodeLineBreaks(GetParam().text), GetParam().stored);
    EXPECT_EQ(DecodeLineBreaks(GetParam().stored), GetParam().restored);
}

// For example, "x\r\n\r\n" holds two breaks, and each becomes "><br><", which gives
// "x><br><><br><".
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsLineBreaks,
    ::testing::Values(LineBreakCase{"ThreeLines", "a\r\nb\r\nc", "a><br><b><br><c", "a\r\nb\r\nc"},
                      LineBreakCase{"EndsWithEmptyLine", "x\r\n\r\n", "x><br><><br><", "x\r\n\r\n"},
                      // A lone CR or LF written raw would split the file's line.
                      LineBreakCase{"LoneBreaks", "a\nb\rc", "a><br><b><br><c", "a\r\nb\r\nc"},
                      LineBreakCase{"MarkInTheText", "p><br><q", "p><br><q", "p\r\nq"},
                      LineBreakCase{"NoBreak", "plain", "plain", "plain"}),
    [](const auto& info) { return std::string(info.param.name); });

// The controls keep their default texts, and the save must create the missing Documents folder
// itself.
TEST_F(SettingsFileTest, FirstSaveCreatesTheFolderAndWritesExactlyTheSixKeys) {
    testing::FakeControls window;
    ASSERT_FALSE(fs::exists(Documents()));
    ASSERT_TRUE(SettingsFile(Documents()).Save(window));
    const std::vector<std::string> keys = SavedFile().Keys("编辑框");
    EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()),
              (std::set<std::string>{"编辑框6", "编辑框13", "编辑框15", "编辑框16", "编辑框20",
                                     "编辑框21"}));
    // The size is checked as well as the set, so a key written twice would fail the test.
    EXPECT_EQ(keys.size(), 6u);
    // Only the file itself: no temporary file is left behind.
    EXPECT_EQ(FolderEntries(Documents()), std::vector<std::string>{"Tarnevo.ini"});
}

TEST_F(SettingsFileTest, TheFileIsGbkCompatibleOnDisk) {
    testing::FakeControls window;
    window.Put("编辑框16", "手机");
    ASSERT_TRUE(SettingsFile(Documents()).Save(window));
    const std::string bytes = FileBytes(Documents() / "Tarnevo.ini");
    EXPECT_NE(bytes.find("[\xB1\xE0\xBC\xAD\xBF\xF2]\r\n"), std::string::npos);  // [编辑框]
    EXPECT_NE(bytes.find("=\xCA\xD6\xBB\xFA\r\n"), std::string::npos);           // =手机
}

// text is a std::string, not a char pointer, so it can hold the generated LongHistory.
struct RoundTripCase {
    const char* name;
    const char* box;
    std::string text;
};

void PrintTo(const RoundTripCase& c, std::ostream* os) {
    *os << c.name;
}

class SettingsRoundTrip : public SettingsFileTest,
                          public ::testing::WithParamInterface<RoundTripCase> {};

// Separate SettingsFile objects save and restore, so the value can only come back through the
// file.
TEST_P(SettingsRoundTrip, ComesBackAsItWasSaved) {
    testing::FakeControls before;
    before.Put(GetParam().box, GetParam().text);
    ASSERT_TRUE(SettingsFile(Documents()).Save(before));
    testing::FakeControls after;
    SettingsFile(Documents()).Restore(after);
    EXPECT_EQ(after.Text(GetParam().box), GetParam().text);
}

// An entry with a rising page number is repeated until the text reaches at least 100 000 bytes.
// Each entry ends in two CRLFs, so the text also has many empty lines to encode.
std::string LongHistory() {
    std::string history;
    for (int i = 0; history.size() < 100'000; ++i) {
        history += "2014-07-26 09:05:03：[按销量查询][产品标题匹配]*搜索词：[手机]*在[" +
                   std::to_string(i) + "页5位]\r\n\r\n";
    }
    return history;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SettingsRoundTrip,
    ::testing::Values(RoundTripCase{"MultiLineHistory", "编辑框13", "一\r\n二\r\n三"},
                      // Far beyond the 10 239 bytes an old reader cut values to.
                      RoundTripCase{"LongHistory", "编辑框13", LongHistory()},
                      RoundTripCase{"OutsideGbk", "编辑框15",
                                    "表情\xF0\x9F\x98\x80 生僻\xF0\xA0\x80\x80 \xE2\x82\xAC"},
                      RoundTripCase{"EdgeBlanksAndQuotes", "编辑框16", " \"词\" "},
                      RoundTripCase{"OneLineBox", "编辑框20", "连衣裙"}),
    [](const auto& info) { return std::string(info.param.name); });

// An empty box is saved as an empty value, but restoring that value leaves the control at its
// initial text instead of clearing it.
TEST_F(SettingsFileTest, AnEmptiedBoxShowsItsInitialTextAgain) {
    testing::FakeControls before;
    before.Put("编辑框6", "");
    ASSERT_TRUE(SettingsFile(Documents()).Save(before));
    EXPECT_EQ(SavedFile().Get("编辑框", "编辑框6"), "");
    testing::FakeControls after;
    const std::string initial = after.Text("编辑框6");
    SettingsFile(Documents()).Restore(after);
    EXPECT_EQ(after.Text("编辑框6"), initial);
}

// Restore reads every key in the section, excluded ones included. Save does not rewrite 编辑框2, so
// the file keeps 7 even though the window shows 9.
TEST_F(SettingsFileTest, EveryBoxIsReadButTheExcludedOnesAreNotRewritten) {
    WriteBytes(Documents() / "Tarnevo.ini",
               web::Utf8ToGb18030("[编辑框]\r\n编辑框2=7\r\n编辑框1=裙子\r\n"));
    testing::FakeControls window;
    const SettingsFile settings(Documents());
    settings.Restore(window);
    EXPECT_EQ(window.Text("编辑框2"), "7");
    EXPECT_EQ(window.Text("编辑框1"), "裙子");
    window.Put("编辑框2", "9");
    ASSERT_TRUE(settings.Save(window));
    EXPECT_EQ(SavedFile().Get("编辑框", "编辑框2"), "7");
}

// Comments, other sections, unknown keys and their order all survive. 编辑框6 is changed in place,
// and the other own keys go inside [编辑框], because the file still ends with the [尾] section.
TEST_F(SettingsFileTest, LinesThatAreNotOursAreKept) {
    const std::string original =
        "; kept by "
        "hand\r\n[其他]\r\na=1\r\n[编辑框]\r\n编辑框99=x\r\n编辑框6=old\r\n[尾]\r\nz=2\r\n";
    WriteBytes(Documents() / "Tarnevo.ini", web::Utf8ToGb18030(original));
    testing::FakeControls window;
    window.Put("编辑框6", "new");
    ASSERT_TRUE(SettingsFile(Documents()).Save(window));
    const std::string saved = web::Gb18030ToUtf8(FileBytes(Documents() / "Tarnevo.ini"));
    EXPECT_TRUE(saved.starts_with(
        "; kept by hand\r\n[其他]\r\na=1\r\n[编辑框]\r\n编辑框99=x\r\n编辑框6=new\r\n"))
        << saved;
    EXPECT_TRUE(saved.ends_with("[尾]\r\nz=2\r\n")) << saved;
}

TEST_F(SettingsFileTest, AFileWithAUtf8MarkIsReadToo) {
    WriteBytes(Documents() / "Tarnevo.ini", "\xEF\xBB\xBF[编辑框]\r\n编辑框15=词库\r\n");
    testing::FakeControls window;
    SettingsFile(Documents()).Restore(window);
    EXPECT_EQ(window.Text("编辑框15"), "词库");
}

// Without a file, Restore makes no call at all on the window.
TEST_F(SettingsFileTest, AMissingFileRestoresNothing) {
    testing::FakeControls window;
    SettingsFile(Documents()).Restore(window);
    EXPECT_TRUE(window.Calls().empty());
}

using test::FailingWriter;

class SettingsFailedSave : public SettingsFileTest,
                           public ::testing::WithParamInterface<FailingWriter::Step> {};

// Whichever step fails, Save returns false, the old file keeps its bytes and no temporary file is
// left.
TEST_P(SettingsFailedSave, LeavesTheOldFileWhole) {
    const std::string old = web::Utf8ToGb18030("[编辑框]\r\n编辑框13=旧的历史\r\n");
    WriteBytes(Documents() / "Tarnevo.ini", old);
    testing::FakeControls window;
    window.Put("编辑框13", "新的历史");
    const SettingsFile settings(
        Documents(),
        std::make_shared<FileSettingsStorage>(std::make_shared<FailingWriter>(GetParam())), Data());
    EXPECT_FALSE(settings.Save(window));
    EXPECT_EQ(FileBytes(Documents() / "Tarnevo.ini"), old);
    EXPECT_EQ(FolderEntries(Documents()), std::vector<std::string>{"Tarnevo.ini"});
}

// The default branch gives the commit step the name Rename.
INSTANTIATE_TEST_SUITE_P(Steps, SettingsFailedSave,
                         ::testing::Values(FailingWriter::Step::Write, FailingWriter::Step::Flush,
                                           FailingWriter::Step::Commit),
                         [](const auto& info) {
                             switch (info.param) {
                                 case FailingWriter::Step::Write:
                                     return "Write";
                                 case FailingWriter::Step::Flush:
                                     return "Flush";
                                 default:
                                     return "Rename";
                             }
                         });

// A damaged-file case holds the file's raw bytes, the box to read back, and the text expected
// after Restore.
struct DamagedFileCase {
    const char* name;
    std::string bytes;
    std::string box;
    std::string expected;
};

// A failing case names itself.
inline void PrintTo(const DamagedFileCase& c, std::ostream* os) {
    *os << c.name;
}

std::string Gbk(std::string_view utf8) {
    return web::Utf8ToGb18030(utf8);
}

// The 4096 bytes come from a fixed formula, so every call and every run returns the same bytes.
std::string Garbage() {
    std::string bytes;
    for (int i = 0; i < 4096; ++i) {
        bytes += static_cast<char>((i * 131 + 7) % 256);
    }
    return bytes;
}

class SettingsDamagedFile : public SettingsFileTest,
                            public ::testing::WithParamInterface<DamagedFileCase> {};

// A file mangled by a crash, a disk fault or a hand edit loads without harm
// and gives back whatever of it is still whole.
TEST_P(SettingsDamagedFile, LoadsWhatItCan) {
    WriteBytes(Documents() / "Tarnevo.ini", GetParam().bytes);
    testing::FakeControls window;
    SettingsFile(Documents()).Restore(window);
    EXPECT_EQ(window.Text(GetParam().box), GetParam().expected);
}

// OnlyGarbage expects 编辑框6's initial text because nothing restores it. MissingSection ignores a
// key under another section. Each of the two invalid bytes in Utf8MarkAndBrokenBytes becomes one
// U+FFFD. 9 << 20 is 9 437 184 bytes.
INSTANTIATE_TEST_SUITE_P(
    Files, SettingsDamagedFile,
    ::testing::Values(
        DamagedFileCase{"GarbageAround",
                        Garbage() + Gbk("\r\n[编辑框]\r\n编辑框13=历史\r\n") + Garbage(),
                        "编辑框13", "历史"},
        DamagedFileCase{"OnlyGarbage", Garbage(), "编辑框6",
                        "http://list.jd.com/list.html?cat=1315,1342,9736"},
        DamagedFileCase{"MissingSection", Gbk("[其他]\r\n编辑框16=x\r\n"), "编辑框16", ""},
        DamagedFileCase{"DuplicateKeysFirstWins", Gbk("[编辑框]\r\n编辑框16=a\r\n编辑框16=b\r\n"),
                        "编辑框16", "a"},
        // Edited by hand in UTF-8 without a mark: valid UTF-8 is read as such.
        DamagedFileCase{"Utf8WithoutMark",
                        "[编辑框]\r\n编辑框13=2024-05-01 手机壳 在第3页的5位\r\n", "编辑框13",
                        "2024-05-01 手机壳 在第3页的5位"},
        DamagedFileCase{"Utf8MarkAndBrokenBytes",
                        "\xEF\xBB\xBF[编辑框]\n编辑框13=a\xFF\xC3"
                        "b\n",
                        "编辑框13",
                        "a\xEF\xBF\xBD\xEF\xBF\xBD"
                        "b"},
        // Just under the bound on what is read of a settings file.
        DamagedFileCase{"NineMegabyteValue",
                        Gbk("[编辑框]\r\n编辑框15=") + std::string(9 << 20, 'w') + "\r\n",
                        "编辑框15", std::string(9 << 20, 'w')}),
    [](const auto& info) { return info.param.name; });

// When the Documents path is a regular file, Save returns false and leaves that file's bytes
// untouched.
TEST_F(SettingsFileTest, ADocumentsPathThatIsAFileFailsSilently) {
    WriteBytes(Documents(), "not a folder");
    testing::FakeControls window;
    EXPECT_FALSE(SettingsFile(Documents(), MakeFileSettingsStorage(), Data()).Save(window));
    EXPECT_EQ(FileBytes(Documents()), "not a folder");
}

// The six written keys with these values, one line each, in the order the
// program adds them: that of the window's controls.
std::string OwnKeys(std::string_view eol, std::string_view history) {
    using Pair = std::pair<std::string_view, std::string_view>;
    // The values match PutOwnKeys, but the order here is the file's order, so a saved file can be
    // compared byte for byte.
    const Pair pairs[] = {{"编辑框6", "u"},  {"编辑框16", "w"}, {"编辑框15", "词库"},
                          {"编辑框20", "x"}, {"编辑框21", "y"}, {"编辑框13", history}};
    std::string lines;
    for (const auto& [key, value] : pairs) {
        lines += std::string(key) + "=" + std::string(value) + std::string(eol);
    }
    return lines;
}

// The values are put in a different order from OwnKeys, which shows that the order in the file
// comes from the program and not from the order of Put calls.
void PutOwnKeys(testing::FakeControls& window, std::string_view history) {
    window.Put("编辑框6", "u");
    window.Put("编辑框13", history);
    window.Put("编辑框15", "词库");
    window.Put("编辑框16", "w");
    window.Put("编辑框20", "x");
    window.Put("编辑框21", "y");
}

struct KeptBytesCase {
    const char* name;
    std::string before;
    std::string after;  // with the history box changed to 新 and 行 on two lines
};

void PrintTo(const KeptBytesCase& c, std::ostream* os) {
    *os << c.name;
}

class SettingsKeptBytes : public SettingsFileTest,
                          public ::testing::WithParamInterface<KeptBytesCase> {};

// Only the line of the changed box differs; every other byte of the file,
// line ends and undecodable bytes included, is written back as it was, in the
// encoding the file was read in.
TEST_P(SettingsKeptBytes, OnlyTheChangedLineDiffers) {
    // Only the history value changes, from 旧 to "新\r\n行", whose stored form is "新><br><行".
    WriteBytes(Documents() / "Tarnevo.ini", GetParam().before);
    testing::FakeControls window;
    PutOwnKeys(window, "新\r\n行");
    ASSERT_TRUE(SettingsFile(Documents()).Save(window));
    EXPECT_EQ(FileBytes(Documents() / "Tarnevo.ini"), GetParam().after);
    // Nothing of ours was undecodable, so nothing was kept aside.
    EXPECT_EQ(FolderEntries(Documents()), std::vector<std::string>{"Tarnevo.ini"});
}

// In AsciiOnlyBecomesGbk the file lacks a final line end, so one is added before the appended
// section, which is written in GBK with the file's LF line ends.
INSTANTIATE_TEST_SUITE_P(
    Files, SettingsKeptBytes,
    ::testing::Values(
        KeptBytesCase{
            "Utf8WithoutMark",
            "; 手写\r\n[编辑框]\r\n" + OwnKeys("\r\n", "旧") + "[其他]\r\n值=\xC2\xA0\r\n",
            "; 手写\r\n[编辑框]\r\n" + OwnKeys("\r\n", "新><br><行") + "[其他]\r\n值=\xC2\xA0\r\n"},
        KeptBytesCase{"Utf8MarkWithBrokenForeignLine",
                      "\xEF\xBB\xBF[其他]\nk=\xFF\xFE\n[编辑框]\n" + OwnKeys("\n", "旧"),
                      "\xEF\xBB\xBF[其他]\nk=\xFF\xFE\n[编辑框]\n" + OwnKeys("\n", "新><br><行")},
        // Undecodable bytes, and the bytes GB18030 gives U+FFFD (84 31 A4 37).
        KeptBytesCase{
            "GbkWithUndecodableForeignLines",
            Gbk("[编辑框]\n" + OwnKeys("\n", "旧")) + "[\x80\xFF]\n\x84\x31\xA4\x37=\x81\n\xFE",
            Gbk("[编辑框]\n" + OwnKeys("\n", "新><br><行")) +
                "[\x80\xFF]\n\x84\x31\xA4\x37=\x81\n\xFE"},
        KeptBytesCase{"MixedLineEndsAndBlankLines",
                      Gbk("\r\n\n[编辑框]\r\n" + OwnKeys("\n", "旧") + "\r\n\r\n"),
                      Gbk("\r\n\n[编辑框]\r\n" + OwnKeys("\n", "新><br><行") + "\r\n\r\n")},
        // ASCII-only files are GB18030, as the program has always written them.
        KeptBytesCase{"AsciiOnlyBecomesGbk", "[x]\ny=1",
                      "[x]\ny=1\n" + Gbk("[编辑框]\n" + OwnKeys("\n", "新><br><行"))}),
    [](const auto& info) { return std::string(info.param.name); });

// A GBK value whose bytes happen to be valid UTF-8 too ("脻" is C3 9D, "Ý" in
// UTF-8) reads back in the section's encoding: what was saved is what returns.
TEST(SettingsEncodingRule, AValueReadsBackInTheEncodingItWasWrittenIn) {
    // RestoredTexts turns file bytes into box and text pairs without touching any controls.
    const auto restored = RestoredTexts(Gbk("[编辑框]\r\n编辑框13=脻\r\n"));
    ASSERT_EQ(restored.size(), 1u);
    EXPECT_EQ(restored[0].text, "脻");
    // Saving into an empty file with a non-ASCII value yields GB18030, so reading it back gives
    // the same text.
    const SavedSettings saved =
        SaveSettings("", [](std::string_view box) { return box == "编辑框13" ? "脻" : ""; });
    EXPECT_EQ(DetectSettingsEncoding(saved.bytes), SettingsEncoding::Gb18030);
    EXPECT_EQ(RestoredTexts(saved.bytes), (std::vector<RestoredText>{{"编辑框13", "脻"}}));
}

// An empty or ASCII-only file counts as GB18030. A mark decides even over broken bytes. Otherwise
// the first [编辑框] header decides, and without one the encoding most lines are valid in decides.
TEST(SettingsEncodingRule, FollowsTheMarkAndValidity) {
    const struct {
        const char* name;
        std::string bytes;
        SettingsEncoding encoding;
    } cases[] = {
        {"Empty", "", SettingsEncoding::Gb18030},
        {"AsciiOnly", "[a]\nb=c\n", SettingsEncoding::Gb18030},
        {"Gbk", Gbk("[编辑框]\n编辑框13=手机\n"), SettingsEncoding::Gb18030},
        {"ValidUtf8", "[编辑框]\n编辑框13=手机\n", SettingsEncoding::Utf8},
        // The section's header line decides: one broken line makes no GBK file.
        {"Utf8WithOneBrokenByte", "[编辑框]\n编辑框13=手机\xFF\n", SettingsEncoding::Utf8},
        {"Utf8SectionAndAGbkLineElsewhere",
         "[其他]\n" + Gbk("名字=京东") + "\n[编辑框]\n编辑框13=手机\n", SettingsEncoding::Utf8},
        {"GbkSectionAndAUtf8LineElsewhere",
         "[其他]\n名字=京东\n" + Gbk("[编辑框]\n编辑框13=手机\n"), SettingsEncoding::Gb18030},
        {"BothSectionsTheFirstCounts", "[编辑框]\n" + Gbk("[编辑框]\n"), SettingsEncoding::Utf8},
        {"NoSectionMostLinesUtf8", "[a]\nb=京东\nc=手机\n" + Gbk("d=壳") + "\n",
         SettingsEncoding::Utf8},
        {"NoSectionMostLinesGbk", Gbk("[a]\nb=京东\nc=手机\n") + "d=壳\n",
         SettingsEncoding::Gb18030},
        {"MarkOnly", "\xEF\xBB\xBF", SettingsEncoding::Utf8WithMark},
        {"MarkAndBrokenBytes", "\xEF\xBB\xBF\xFF\xFE", SettingsEncoding::Utf8WithMark},
    };
    for (const auto& c : cases) {
        // The case name is printed because all cases share one loop.
        EXPECT_EQ(DetectSettingsEncoding(c.bytes), c.encoding) << c.name;
    }
}

// A UTF-8 file with one line an editor wrote in GBK, in another section: the
// history is the one in the file, and a save changes only our own lines.
TEST_F(SettingsFileTest, AForeignLineInTheOtherEncodingHidesNothing) {
    // A GBK line in another section of an otherwise UTF-8 file.
    const std::string foreign = "[其他]\r\n" + Gbk("名字=京东店铺") + "\r\n";
    const std::string old = foreign + "[编辑框]\r\n编辑框13=手机壳><br><充电宝\r\n" +
                            "编辑框15=" + Gbk("词库") + "\r\n";
    WriteBytes(Documents() / "Tarnevo.ini", old);
    const SettingsFile settings(Documents(), MakeFileSettingsStorage(), Data());
    testing::FakeControls window;
    settings.Restore(window);
    EXPECT_EQ(window.Text("编辑框13"), "手机壳\r\n充电宝");
    // A line of our own in GBK reads too.
    EXPECT_EQ(window.Text("编辑框15"), "词库");

    window.Put("编辑框13", "手机壳");
    ASSERT_TRUE(settings.Save(window));
    const std::string saved = FileBytes(Documents() / "Tarnevo.ini");
    // rfind(foreign, 0) == 0 is a starts-with check, showing that the foreign bytes are still
    // first and unchanged.
    EXPECT_EQ(saved.rfind(foreign, 0), 0u) << saved;
    EXPECT_NE(saved.find("编辑框13=手机壳\r\n"), std::string::npos) << saved;
    // One section of ours: none appended beside the one that is there.
    EXPECT_EQ(saved.find("[编辑框]"), saved.rfind("[编辑框]")) << saved;
    // No GBK-encoded [编辑框] header was added either.
    EXPECT_EQ(saved.find(Gbk("[编辑框]")), std::string::npos) << saved;
}

// make creates the odd file at the given path before the test runs.
struct NotASettingsFileCase {
    const char* name;
    void (*make)(const fs::path& file);
};

// A failing case names itself.
inline void PrintTo(const NotASettingsFileCase& c, std::ostream* os) {
    *os << c.name;
}

class SettingsFileThatIsNone : public SettingsFileTest,
                               public ::testing::WithParamInterface<NotASettingsFileCase> {};

// The window starts without it, no save replaces it, nothing waits on it and
// nothing reads it without end.
TEST_P(SettingsFileThatIsNone, IsLeftAloneAndTheWindowStillStarts) {
    fs::create_directories(Documents());
    const fs::path file = Documents() / "Tarnevo.ini";
    GetParam().make(file);
    // The file's type is noted before and compared after, to show that the save replaced nothing.
    const auto type = fs::symlink_status(file).type();
    const SettingsFile settings(Documents(), MakeFileSettingsStorage(), Data());
    testing::FakeControls window;
    // Restore runs on another thread so that a hang shows up as a failed wait after 60 s.
    auto restored = std::async(std::launch::async, [&] { settings.Restore(window); });
    ASSERT_EQ(restored.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(window.Text("编辑框13"), "");
    window.Put("编辑框13", "新的历史");
    EXPECT_FALSE(settings.Save(window));
    EXPECT_EQ(fs::symlink_status(file).type(), type);
}

// Opening a FIFO for reading blocks until a writer appears, so Restore must not simply open it.
// TooLarge writes a header plus kMaxSettingsFileBytes bytes, which exceeds the bound.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsFileThatIsNone,
    ::testing::Values(
        NotASettingsFileCase{
            "Pipe", [](const fs::path& file) { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }},
        NotASettingsFileCase{"LinkToAnEndlessDevice",
                             [](const fs::path& file) {
                                 // As root, an endless device of our own, so
                                 // that no mistake could touch the system's.
                                 const fs::path zero = file.parent_path() / "zero";
                                 // A device of our own is made only when running as root and mknod
                                 // succeeds; otherwise the link points at /dev/zero.
                                 const bool own =
                                     ::geteuid() == 0 &&
                                     ::mknod(zero.c_str(), S_IFCHR | 0666, makedev(1, 5)) == 0;
                                 fs::create_symlink(own ? zero : fs::path("/dev/zero"), file);
                             }},
        NotASettingsFileCase{"TooLarge",
                             [](const fs::path& file) {
                                 std::ofstream out(file, std::ios::binary);
                                 out << "[编辑框]\n编辑框13=";
                                 out << std::string(kMaxSettingsFileBytes, 'x');
                             }}),
    [](const auto& info) { return std::string(info.param.name); });

// Backups are the entries named Tarnevo.ini.<something>.bak in the folder.
std::vector<std::string> Backups(const fs::path& folder) {
    std::vector<std::string> names;
    for (const std::string& name : FolderEntries(folder)) {
        if (name.starts_with("Tarnevo.ini.") && name.ends_with(".bak")) {
            names.push_back(name);
        }
    }
    return names;
}

TEST_F(SettingsFileTest, AnUndecodableHistoryIsKeptAsideOnceBeforeItIsReplaced) {
    // A history line cut in the middle of a character, as a crash or an
    // editor in the wrong encoding leaves it.
    const std::string old = Gbk("[编辑框]\r\n编辑框13=历史") + "\xC0\r\n" + Gbk("编辑框15=词\r\n");
    WriteBytes(Documents() / "Tarnevo.ini", old);
    testing::FakeControls window;
    const SettingsFile settings(Documents());
    settings.Restore(window);
    ASSERT_TRUE(settings.Save(window));
    const std::vector<std::string> backups = Backups(Documents());
    ASSERT_EQ(backups.size(), 1u);
    EXPECT_EQ(FileBytes(Documents() / backups[0]), old);
    // The cut byte is restored as a replacement character and saved that way, while the backup
    // keeps the original bytes.
    EXPECT_EQ(SavedFile().Get("编辑框", "编辑框13"), "历史\xEF\xBF\xBD");

    window.Put("编辑框13", "又一次");
    // A second save with a decodable history makes no new backup, so the copy is made only once.
    ASSERT_TRUE(settings.Save(window));
    EXPECT_EQ(Backups(Documents()).size(), 1u);
}

TEST_F(SettingsFileTest, AnUndecodableForeignKeyNeedsNoCopy) {
    // Only an undecodable value in one of the program's own boxes calls for a backup, not one in a
    // foreign key.
    WriteBytes(Documents() / "Tarnevo.ini", Gbk("[编辑框]\r\n编辑框99=") + "\xC0\r\n");
    testing::FakeControls window;
    ASSERT_TRUE(SettingsFile(Documents()).Save(window));
    EXPECT_TRUE(Backups(Documents()).empty());
}

// The real storage, except that nothing can be written into `failing`.
class FolderFailingStorage final : public FileSettingsStorage {
  public:
    explicit FolderFailingStorage(fs::path failing) : failing_(std::move(failing)) {}
    // Writes directly into failing_ fail, while writes elsewhere, such as copies into the data
    // folder, go through the real storage.
    bool Write(const fs::path& path, std::string_view bytes) override {
        return path.parent_path() != failing_ && FileSettingsStorage::Write(path, bytes);
    }

  private:
    fs::path failing_;
};

// Every test here starts with an old history in the file and a new one in the window, and saves
// through storage that cannot write into Documents.
class SettingsSaveAtClose : public SettingsFileTest {
  protected:
    void SetUp() override {
        WriteBytes(Documents() / "Tarnevo.ini", old_);
        window_.Put("编辑框13", "新的历史");
    }
    SettingsFile Failing() const {
        return SettingsFile(Documents(), std::make_shared<FolderFailingStorage>(Documents()),
                            Data());
    }
    // The data folder's files other than the notice for the next start.
    std::vector<std::string> Copies() const {
        std::vector<std::string> names;
        if (fs::exists(Data())) {
            for (const std::string& name : FolderEntries(Data())) {
                // The notice file is left out, so Copies counts only copies of the unsaved
                // settings.
                if (name != "settings-not-saved.txt") {
                    names.push_back(name);
                }
            }
        }
        return names;
    }
    std::vector<ui::MessageRequest> Messages() const {
        std::vector<ui::MessageRequest> messages;
        for (const auto& call : window_.Calls()) {
            if (call.op == testing::FakeControls::Op::ShowMessage) {
                messages.push_back(call.message);
            }
        }
        return messages;
    }
    // The copy holds what was to be saved, and the message says where both are.
    void ExpectToldAbout(const ui::MessageRequest& message) const {
        ASSERT_EQ(Copies().size(), 1u);
        const fs::path copy = Data() / Copies()[0];
        EXPECT_EQ(IniDocument::Parse(web::Gb18030ToUtf8(FileBytes(copy))).Get("编辑框", "编辑框13"),
                  "新的历史");
        EXPECT_EQ(message.title, "提示");
        EXPECT_NE(message.text.find("未能保存"), std::string::npos) << message.text;
        EXPECT_NE(message.text.find((Documents() / "Tarnevo.ini").string()), std::string::npos);
        EXPECT_NE(message.text.find(copy.string()), std::string::npos) << message.text;
    }

    const std::string old_ = Gbk("[编辑框]\r\n编辑框13=旧的历史\r\n");
    testing::FakeControls window_;
};

TEST_F(SettingsSaveAtClose, AFailureIsToldAtOnceAndACopyKept) {
    // With a window present, the failure is shown at once, and no notice is left for the next
    // start.
    Failing().SaveAtClose(window_, true);
    EXPECT_EQ(FileBytes(Documents() / "Tarnevo.ini"), old_);
    ASSERT_EQ(Messages().size(), 1u);
    ExpectToldAbout(Messages()[0]);
    EXPECT_FALSE(fs::exists(Data() / "settings-not-saved.txt"));
}

TEST_F(SettingsSaveAtClose, WithoutAWindowTheNextStartTellsItOnce) {
    // Without a window, nothing is shown now. The next SettingsFile reports the failure once, and
    // a second call shows nothing.
    Failing().SaveAtClose(window_, false);
    EXPECT_TRUE(Messages().empty());
    EXPECT_EQ(FileBytes(Documents() / "Tarnevo.ini"), old_);
    const SettingsFile next(Documents(), MakeFileSettingsStorage(), Data());
    next.ReportEarlierFailure(window_);
    ASSERT_EQ(Messages().size(), 1u);
    ExpectToldAbout(Messages()[0]);
    next.ReportEarlierFailure(window_);
    EXPECT_EQ(Messages().size(), 1u);
}

TEST_F(SettingsSaveAtClose, ACopyThatFailsTooIsSaid) {
    // Data is a regular file, so the copy fails too, and the message names the data folder.
    WriteBytes(Data(), "not a folder");
    Failing().SaveAtClose(window_, true);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_NE(Messages()[0].text.find("也未能另存"), std::string::npos) << Messages()[0].text;
    EXPECT_NE(Messages()[0].text.find(Data().string()), std::string::npos);
}

TEST_F(SettingsSaveAtClose, ASuccessfulSaveSaysNothing) {
    // A successful save creates no data folder at all.
    SettingsFile(Documents(), MakeFileSettingsStorage(), Data()).SaveAtClose(window_, true);
    EXPECT_TRUE(Messages().empty());
    EXPECT_FALSE(fs::exists(Data()));
    EXPECT_EQ(SavedFile().Get("编辑框", "编辑框13"), "新的历史");
}

}  // namespace
}  // namespace velmora::app
