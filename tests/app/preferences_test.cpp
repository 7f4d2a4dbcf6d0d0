/*
 * Tests the preferences store: where its file is found from environment variables, how values
 * survive a restart, and what happens when the file is missing, damaged, unreadable or cannot be
 * written. PreferencesPath gets a lookup lambda over a map instead of the real environment, so
 * each case sets its variables exactly. The reading and writing tests work in a fresh temporary
 * folder and hand Preferences other SettingsStorage objects to make a read fail
 * (UnreadableStorage) or a write step fail (FailingWriter). Many tests also check that the folder
 * holds only the ini file afterwards, so no temporary file is left behind.
 */
#include "app/preferences.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <ostream>

#include "tests/app/failing_writer.h"
#include "tests/tracking/store_fixture.h"

namespace velmora::app {
namespace {

namespace fs = std::filesystem;
using tracking::testing::FileBytes;
using tracking::testing::FolderEntries;
using tracking::testing::WriteBytes;

// ---- Where the file lives -------------------------------------------------

struct PathCase {
    const char* name;
    // Only the names listed here exist for the case; the lookup answers nullopt for any other.
    std::map<std::string, std::string> environment;
    const char* expected;
};

// Lets gtest print a case by its name in failure messages instead of dumping its fields.
void PrintTo(const PathCase& c, std::ostream* os) {
    *os << c.name;
}

class PreferencesPathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(PreferencesPathTest, FollowsTheConfigFolderConvention) {
    const PathCase& c = GetParam();
    // An unset name gives nullopt while a set one gives its string even when empty, which is what
    // EmptyOverrideIsIgnored depends on.
    const auto lookup = [&c](std::string_view name) -> std::optional<std::string> {
        const auto it = c.environment.find(std::string(name));
        return it == c.environment.end() ? std::nullopt : std::optional(it->second);
    };
    EXPECT_EQ(PreferencesPath(lookup), fs::path(c.expected));
}

// The cases trace the order of rules: a non-empty VELMORA_CONFIG_DIR holds the file directly ("/t"
// gives "/t/velmora.ini", with no velmora subfolder); otherwise an absolute XDG_CONFIG_HOME gives
// "/cfg/velmora/velmora.ini"; otherwise HOME gives "HOME/.config/velmora"; with none set the path
// is empty.
INSTANTIATE_TEST_SUITE_P(
    Environments, PreferencesPathTest,
    ::testing::Values(
        PathCase{"HomeOnly", {{"HOME", "/home/ann"}}, "/home/ann/.config/velmora/velmora.ini"},
        PathCase{"XdgConfigHome",
                 {{"HOME", "/home/ann"}, {"XDG_CONFIG_HOME", "/cfg"}},
                 "/cfg/velmora/velmora.ini"},
        PathCase{"RelativeXdgIsIgnored",
                 {{"HOME", "/home/ann"}, {"XDG_CONFIG_HOME", "cfg"}},
                 "/home/ann/.config/velmora/velmora.ini"},
        PathCase{"OverrideWins",
                 {{"HOME", "/home/ann"}, {"XDG_CONFIG_HOME", "/cfg"}, {"VELMORA_CONFIG_DIR", "/t"}},
                 "/t/velmora.ini"},
        PathCase{"EmptyOverrideIsIgnored",
                 {{"HOME", "/home/ann"}, {"VELMORA_CONFIG_DIR", ""}},
                 "/home/ann/.config/velmora/velmora.ini"},
        PathCase{"NothingSet", {}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Reading and writing ----------------------------------------------------

class PreferencesTest : public ::testing::Test {
  protected:
    // The fixture never creates this folder, so the first test relies on Set creating it before
    // writing.
    fs::path Folder() const { return fs::path(dir_.path().toStdString()) / "velmora"; }
    fs::path File() const { return Folder() / "velmora.ini"; }

    // Removed with the fixture, so every test starts from an empty folder.
    QTemporaryDir dir_;
};

TEST_F(PreferencesTest, ValuesComeBackAtTheNextStart) {
    {
        // The inner scope destroys this instance before the second one reads the file, as a
        // restart would.
        Preferences preferences(File());
        EXPECT_EQ(preferences.State(), Preferences::FileState::Missing);
        // Unlike hand-written values, which are read trimmed, values set here must come back byte
        // for byte: non-ASCII text, outer blanks and quotes.
        EXPECT_TRUE(preferences.Set("export", "lastFolder", "/home/ann/表格 2024"));
        EXPECT_TRUE(preferences.Set("export", "padded", "  blanks kept  "));
        EXPECT_TRUE(preferences.Set("export", "quoted", "\"in quotes\""));
        EXPECT_TRUE(preferences.Set("fetch", "engine", "browser"));
        EXPECT_TRUE(preferences.Set("fetch", "engine", "http"));  // the same key again
        EXPECT_EQ(preferences.State(), Preferences::FileState::Read);
    }
    const Preferences again(File());
    EXPECT_EQ(again.State(), Preferences::FileState::Read);
    EXPECT_EQ(again.Get("export", "lastFolder"), "/home/ann/表格 2024");
    EXPECT_EQ(again.Get("export", "padded"), "  blanks kept  ");
    EXPECT_EQ(again.Get("export", "quoted"), "\"in quotes\"");
    EXPECT_EQ(again.Get("fetch", "engine"), "http");
    EXPECT_EQ(again.Get("fetch", "missing", "fallback"), "fallback");
    // A file the program made says what it is, and each key is there once.
    const std::string bytes = FileBytes(File());
    EXPECT_TRUE(bytes.starts_with("; Velmora")) << bytes;
    // find and rfind agree only when "engine=" occurs once, so the second Set replaced the line
    // instead of adding one.
    EXPECT_EQ(bytes.find("engine="), bytes.rfind("engine="));
    EXPECT_EQ(FolderEntries(Folder()), std::vector<std::string>{"velmora.ini"});
}

TEST_F(PreferencesTest, LinesItDoesNotKnowKeepTheirBytes) {
    // CRLF endings, a comment, an unknown section, blanks around "=", a capitalised key and a line
    // without "=" must all survive a Set untouched.
    const std::string before =
        "; written by hand\r\n"
        "[later]\r\n"
        "newerKey = kept as it is \r\n"
        "[export]\r\n"
        "lastFolder=/old\r\n"
        "Other=1\r\n"
        "garbage line without an equals sign\r\n";
    WriteBytes(File(), before);
    Preferences preferences(File());
    // The blanks around "=" and the trailing blank are dropped when reading.
    EXPECT_EQ(preferences.Get("later", "newerKey"), "kept as it is");
    ASSERT_TRUE(preferences.Set("export", "lastFolder", "/new"));
    // Expected file: the original with only the four bytes of the value swapped.
    std::string expected = before;
    expected.replace(expected.find("/old"), 4, "/new");
    EXPECT_EQ(FileBytes(File()), expected);
}

TEST_F(PreferencesTest, KeysAnotherWindowWroteMeanwhileAreKept) {
    WriteBytes(File(), "[export]\nlastFolder=/a\n");
    Preferences mine(File());
    // Both instances read the file before either writes, so mine's Set must reread and merge
    // instead of writing its stale copy over theirs.
    Preferences theirs(File());
    ASSERT_TRUE(theirs.Set("fetch", "engine", "browser"));
    ASSERT_TRUE(mine.Set("export", "lastFolder", "/b"));
    EXPECT_EQ(FileBytes(File()), "[export]\nlastFolder=/b\n[fetch]\nengine=browser\n");
    // After saving, mine also sees the key theirs wrote.
    EXPECT_EQ(mine.Get("fetch", "engine"), "browser");
}

TEST_F(PreferencesTest, AValueWithALineBreakIsRefused) {
    Preferences preferences(File());
    // A newline would start a new section; the string on the next line gets an explicit length so
    // its NUL byte is kept.
    EXPECT_FALSE(preferences.Set("export", "lastFolder", "/a\n[evil]\nkey=1"));
    EXPECT_FALSE(preferences.Set("export", "lastFolder", std::string("/a\0b", 4)));
    // A refused value is not kept in memory either, unlike a value whose save failed.
    EXPECT_EQ(preferences.Get("export", "lastFolder"), std::nullopt);
    EXPECT_FALSE(fs::exists(File()));
}

TEST_F(PreferencesTest, WithoutAPathNothingIsWritten) {
    // No path: State is NoFile, and Set still succeeds but keeps values only in memory.
    Preferences preferences;
    EXPECT_EQ(preferences.State(), Preferences::FileState::NoFile);
    EXPECT_TRUE(preferences.Set("export", "lastFolder", "/a"));
    EXPECT_EQ(preferences.Get("export", "lastFolder"), "/a");
}

// ---- Files that are missing, damaged or unreadable ------------------------

// Reads fail as they would for a file without read permission (which the
// root account these tests may run as would still read).
class UnreadableStorage final : public FileSettingsStorage {
  public:
    Contents Read(const fs::path& path) override {
        // Only files that exist fail, so a missing file still reads as Missing through the base
        // class.
        return fs::exists(path) ? Contents{Status::Failed, {}} : FileSettingsStorage::Read(path);
    }
};

struct FileCase {
    const char* name;
    // Sets up the file or folder before Preferences opens it.
    std::function<void(const fs::path& file)> prepare;
    bool unreadable = false;
    Preferences::FileState state;
    std::optional<std::string> folder;  // what lastFolder reads as
    bool setSaves;                      // whether a change is written
    // The file after Set("export", "lastFolder", "/chosen"); empty: untouched.
    std::string after;
};

void PrintTo(const FileCase& c, std::ostream* os) {
    *os << c.name;
}

class PreferencesFileCase : public PreferencesTest,
                            public ::testing::WithParamInterface<FileCase> {};

TEST_P(PreferencesFileCase, GivesDefaultsAndNeverLosesAFile) {
    const FileCase& c = GetParam();
    c.prepare(File());
    // When a folder sits at the file's path, before stays empty and is never compared.
    const std::string before = fs::is_regular_file(File()) ? FileBytes(File()) : std::string();
    std::shared_ptr<SettingsStorage> storage =
        c.unreadable ? std::make_shared<UnreadableStorage>() : MakeFileSettingsStorage();
    Preferences preferences(File(), storage);
    EXPECT_EQ(preferences.State(), c.state);
    EXPECT_EQ(preferences.Get("export", "lastFolder"), c.folder);
    EXPECT_EQ(preferences.Get("export", "lastFolder", "/default"), c.folder.value_or("/default"));

    EXPECT_EQ(preferences.Set("export", "lastFolder", "/chosen"), c.setSaves);
    // Saved or not, the change holds for the rest of the session.
    EXPECT_EQ(preferences.Get("export", "lastFolder"), "/chosen");
    // No expected text means a file that exists must keep its old bytes exactly.
    if (c.after.empty()) {
        if (fs::is_regular_file(File())) {
            EXPECT_EQ(FileBytes(File()), before);
        }
    } else {
        EXPECT_EQ(FileBytes(File()), c.after);
    }
    // Holds even in AFolderInItsPlace, where the single entry is the folder itself.
    EXPECT_EQ(FolderEntries(Folder()), std::vector<std::string>{"velmora.ini"});
}

// The length is given explicitly so the leading NUL byte and everything after it are kept.
const std::string kGarbage("\x00\xFF\xFE[[=\x01\n\x80\x80", 10);

// A header comment goes only into a new or empty file. Garbage with no final newline gets one
// before the appended section. An invalid UTF-8 value reads as absent but its line is still
// replaced. A cut-off last line is rewritten without adding a newline. The unreadable cases refuse
// to save and leave the file alone.
INSTANTIATE_TEST_SUITE_P(
    Files, PreferencesFileCase,
    ::testing::Values(
        FileCase{"Missing",
                 [](const fs::path& file) { fs::create_directories(file.parent_path()); }, false,
                 Preferences::FileState::Missing, std::nullopt, true,
                 "; Velmora's own preferences. The window's boxes are kept in Tarnevo.ini.\n"
                 "[export]\nlastFolder=/chosen\n"},
        FileCase{"Empty", [](const fs::path& file) { WriteBytes(file, ""); }, false,
                 Preferences::FileState::Read, std::nullopt, true,
                 "; Velmora's own preferences. The window's boxes are kept in Tarnevo.ini.\n"
                 "[export]\nlastFolder=/chosen\n"},
        FileCase{"GarbageBytesAreKept", [](const fs::path& file) { WriteBytes(file, kGarbage); },
                 false, Preferences::FileState::Read, std::nullopt, true,
                 kGarbage + "\n[export]\nlastFolder=/chosen\n"},
        FileCase{"ValueNotUtf8",
                 [](const fs::path& file) { WriteBytes(file, "[export]\nlastFolder=/a\xC3(\n"); },
                 false, Preferences::FileState::Read, std::nullopt, true,
                 "[export]\nlastFolder=/chosen\n"},
        FileCase{"CutOffLastLine",
                 [](const fs::path& file) { WriteBytes(file, "[export]\nlastFolder=/a"); }, false,
                 Preferences::FileState::Read, "/a", true, "[export]\nlastFolder=/chosen"},
        FileCase{"Unreadable",
                 [](const fs::path& file) { WriteBytes(file, "[export]\nlastFolder=/a\n"); }, true,
                 Preferences::FileState::Unreadable, std::nullopt, false, ""},
        FileCase{"AFolderInItsPlace",
                 [](const fs::path& file) { fs::create_directories(file / "inside"); }, false,
                 Preferences::FileState::Unreadable, std::nullopt, false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Written as a whole or not at all ---------------------------------------

using test::FailingWriter;

class PreferencesFailedWrite : public PreferencesTest,
                               public ::testing::WithParamInterface<FailingWriter::Step> {};

TEST_P(PreferencesFailedWrite, LeavesTheOldFileWhole) {
    // The second section is there to catch a failed write that truncates or rewrites the file.
    const std::string old = "[export]\nlastFolder=/old\n[later]\nkey=value\n";
    WriteBytes(File(), old);
    Preferences preferences(
        File(), std::make_shared<FileSettingsStorage>(std::make_shared<FailingWriter>(GetParam())));
    // A value longer than the old one makes a write stopped partway leave visible damage.
    EXPECT_FALSE(preferences.Set("export", "lastFolder", "/new/and/much/longer/than/before"));
    EXPECT_EQ(FileBytes(File()), old);
    EXPECT_EQ(FolderEntries(Folder()), std::vector<std::string>{"velmora.ini"});
    // The failed save still keeps the new value for the session.
    EXPECT_EQ(preferences.Get("export", "lastFolder"), "/new/and/much/longer/than/before");
}

INSTANTIATE_TEST_SUITE_P(Steps, PreferencesFailedWrite,
                         ::testing::Values(FailingWriter::Step::Write, FailingWriter::Step::Flush,
                                           FailingWriter::Step::Commit));

}  // namespace
}  // namespace velmora::app
