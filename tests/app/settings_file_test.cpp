#include "app/settings_file.h"

#include <QDir>
#include <QSaveFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <set>

#include "app/ini_document.h"
#include "tests/support/fake_controls.h"
#include "ui/window_layout.h"
#include "web/codec.h"

namespace velmora::app {
namespace {

namespace fs = std::filesystem;

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const fs::path& path, std::string_view bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> FolderEntries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

class SettingsFileTest : public ::testing::Test {
  protected:
    // A documents folder that does not exist yet, as on a fresh account.
    fs::path Documents() const { return fs::path(home_.path().toStdString()) / "Documents"; }
    IniDocument SavedFile() const {
        return IniDocument::Parse(web::Gb18030ToUtf8(ReadBytes(Documents() / "Tarnevo.ini")));
    }

    QTemporaryDir home_;
};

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

TEST_P(SettingsLineBreaks, AreStoredOnOneLine) {
    EXPECT_EQ(EncodeLineBreaks(GetParam().text), GetParam().stored);
    EXPECT_EQ(DecodeLineBreaks(GetParam().stored), GetParam().restored);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsLineBreaks,
    ::testing::Values(LineBreakCase{"ThreeLines", "a\r\nb\r\nc", "a><br><b><br><c", "a\r\nb\r\nc"},
                      LineBreakCase{"EndsWithEmptyLine", "x\r\n\r\n", "x><br><><br><", "x\r\n\r\n"},
                      // A lone CR or LF written raw would split the file's line.
                      LineBreakCase{"LoneBreaks", "a\nb\rc", "a><br><b><br><c", "a\r\nb\r\nc"},
                      LineBreakCase{"MarkInTheText", "p><br><q", "p><br><q", "p\r\nq"},
                      LineBreakCase{"NoBreak", "plain", "plain", "plain"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsFileTest, FirstSaveCreatesTheFolderAndWritesExactlyTheSixKeys) {
    testing::FakeControls window;
    ASSERT_FALSE(fs::exists(Documents()));
    ASSERT_TRUE(SettingsFile(Documents()).Save(window));
    const std::vector<std::string> keys = SavedFile().Keys("编辑框");
    EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()),
              (std::set<std::string>{"编辑框6", "编辑框13", "编辑框15", "编辑框16", "编辑框20",
                                     "编辑框21"}));
    EXPECT_EQ(keys.size(), 6u);
    // Only the file itself: no temporary file is left behind.
    EXPECT_EQ(FolderEntries(Documents()), std::vector<std::string>{"Tarnevo.ini"});
}

TEST_F(SettingsFileTest, TheFileIsGbkCompatibleOnDisk) {
    testing::FakeControls window;
    window.Put("编辑框16", "手机");
    ASSERT_TRUE(SettingsFile(Documents()).Save(window));
    const std::string bytes = ReadBytes(Documents() / "Tarnevo.ini");
    EXPECT_NE(bytes.find("[\xB1\xE0\xBC\xAD\xBF\xF2]\r\n"), std::string::npos);  // [编辑框]
    EXPECT_NE(bytes.find("=\xCA\xD6\xBB\xFA\r\n"), std::string::npos);           // =手机
}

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

TEST_P(SettingsRoundTrip, ComesBackAsItWasSaved) {
    testing::FakeControls before;
    before.Put(GetParam().box, GetParam().text);
    ASSERT_TRUE(SettingsFile(Documents()).Save(before));
    testing::FakeControls after;
    SettingsFile(Documents()).Restore(after);
    EXPECT_EQ(after.Text(GetParam().box), GetParam().text);
}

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

TEST_F(SettingsFileTest, LinesThatAreNotOursAreKept) {
    const std::string original =
        "; kept by "
        "hand\r\n[其他]\r\na=1\r\n[编辑框]\r\n编辑框99=x\r\n编辑框6=old\r\n[尾]\r\nz=2\r\n";
    WriteBytes(Documents() / "Tarnevo.ini", web::Utf8ToGb18030(original));
    testing::FakeControls window;
    window.Put("编辑框6", "new");
    ASSERT_TRUE(SettingsFile(Documents()).Save(window));
    const std::string saved = web::Gb18030ToUtf8(ReadBytes(Documents() / "Tarnevo.ini"));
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

TEST_F(SettingsFileTest, AMissingFileRestoresNothing) {
    testing::FakeControls window;
    SettingsFile(Documents()).Restore(window);
    EXPECT_TRUE(window.Calls().empty());
}

// Fails one step of the replacement, as a full disk or a failed rename would.
class FailingWriter final : public AtomicFileWriter {
  public:
    enum class Step { Write, Flush, Commit };
    explicit FailingWriter(Step step) : step_(step) {}

  protected:
    bool WriteBytes(QSaveFile& file, std::string_view bytes) override {
        if (step_ == Step::Write) {
            file.write(bytes.data(), static_cast<qint64>(bytes.size() / 2));
            return false;
        }
        return AtomicFileWriter::WriteBytes(file, bytes);
    }
    bool Flush(QSaveFile& file) override {
        return step_ != Step::Flush && AtomicFileWriter::Flush(file);
    }
    bool Commit(QSaveFile& file) override {
        if (step_ == Step::Commit) {
            file.cancelWriting();
            return false;
        }
        return AtomicFileWriter::Commit(file);
    }

  private:
    Step step_;
};

class SettingsFailedSave : public SettingsFileTest,
                           public ::testing::WithParamInterface<FailingWriter::Step> {};

TEST_P(SettingsFailedSave, LeavesTheOldFileWhole) {
    const std::string old = web::Utf8ToGb18030("[编辑框]\r\n编辑框13=旧的历史\r\n");
    WriteBytes(Documents() / "Tarnevo.ini", old);
    testing::FakeControls window;
    window.Put("编辑框13", "新的历史");
    const SettingsFile settings(Documents(), std::make_shared<FileSettingsStorage>(
                                                 std::make_shared<FailingWriter>(GetParam())));
    EXPECT_FALSE(settings.Save(window));
    EXPECT_EQ(ReadBytes(Documents() / "Tarnevo.ini"), old);
    EXPECT_EQ(FolderEntries(Documents()), std::vector<std::string>{"Tarnevo.ini"});
}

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

struct DamagedFileCase {
    const char* name;
    std::string bytes;
    std::string box;
    std::string expected;
};

std::string Gbk(std::string_view utf8) {
    return web::Utf8ToGb18030(utf8);
}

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
        DamagedFileCase{"TenMegabyteValue",
                        Gbk("[编辑框]\r\n编辑框15=") + std::string(10 << 20, 'w') + "\r\n",
                        "编辑框15", std::string(10 << 20, 'w')}),
    [](const auto& info) { return info.param.name; });

TEST_F(SettingsFileTest, ADocumentsPathThatIsAFileFailsSilently) {
    WriteBytes(Documents(), "not a folder");
    testing::FakeControls window;
    EXPECT_FALSE(SettingsFile(Documents()).Save(window));
    EXPECT_EQ(ReadBytes(Documents()), "not a folder");
}

}  // namespace
}  // namespace velmora::app
