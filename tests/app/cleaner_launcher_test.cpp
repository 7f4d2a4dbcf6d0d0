/*
 * Tests CleanerLauncher against a temporary folder. The fixture builds launchers over a small fake
 * image and a start callback that only records the path it was given, so most tests check the file
 * written, the question asked and whether a start was asked for, and run nothing. One test uses
 * the launcher's own start with shell scripts standing in for the program, to see which path
 * really runs. The last test checks that the embedded image is byte for byte the cleaner built
 * alongside the program.
 */
#include "app/cleaner_launcher.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "resources/cleaner_image.h"
#include "tests/app/failing_writer.h"
#include "tests/support/fake_controls.h"

namespace velmora::app {
namespace {

namespace fs = std::filesystem;
using ui::MessageAnswer;

// The fake image holds a zero byte and the bytes 0xff and 0xfe, so a write that stopped at a NUL
// or changed bytes would not match.
constexpr unsigned char kImage[] = {0x7f, 'E', 'L', 'F', 0, 1, 2, 3, 0xff, 0xfe};

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteScript(const fs::path& path, const std::string& body) {
    std::ofstream(path, std::ios::binary) << "#!/bin/sh\n" << body << "\n";
    // The execute bits let the launcher start the script as a program, and the shebang line runs
    // it with sh.
    fs::permissions(path, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
}

class CleanerLauncherTest : public ::testing::Test {
  protected:
    fs::path Folder() const { return fs::path(dir_.path().toStdString()); }
    fs::path Cleaner() const { return Folder() / "CCleaner.exe"; }
    // The default writer is the real AtomicFileWriter; a test passes a FailingWriter to make
    // writing fail.
    CleanerLauncher Launcher(
        std::shared_ptr<AtomicFileWriter> writer = std::make_shared<AtomicFileWriter>()) {
        return CleanerLauncher(
            Folder(), kImage,
            [this](const fs::path& program) {
                started_.push_back(program);
                return true;
            },
            std::move(writer));
    }

    QTemporaryDir dir_;
    std::vector<fs::path> started_;
};

TEST_F(CleanerLauncherTest, FirstStartWritesTheWholeImageAsAnExecutable) {
    // EnsureImage is true only when it wrote the file; an existing entry or a failed write gives
    // false.
    EXPECT_TRUE(Launcher().EnsureImage());
    EXPECT_EQ(ReadBytes(Cleaner()), std::string(std::begin(kImage), std::end(kImage)));
    const fs::perms perms = fs::status(Cleaner()).permissions();
    EXPECT_NE(perms & fs::perms::owner_exec, fs::perms::none);
    // Exactly one entry in the folder: no temporary file is left beside the image.
    EXPECT_EQ(std::distance(fs::directory_iterator(Folder()), fs::directory_iterator()), 1);
}

TEST_F(CleanerLauncherTest, AFileAlreadyThereIsUsedUnchanged) {
    std::ofstream(Cleaner(), std::ios::binary) << "truncated by the user";
    EXPECT_FALSE(Launcher().EnsureImage());
    EXPECT_EQ(ReadBytes(Cleaner()), "truncated by the user");
    // The FakeControls made here lives to the end of this statement, long enough for Run.
    Launcher().Run(*std::make_shared<testing::FakeControls>());
    EXPECT_EQ(started_, std::vector<fs::path>{Cleaner()});
    EXPECT_EQ(ReadBytes(Cleaner()), "truncated by the user");
}

TEST_F(CleanerLauncherTest, ADirectoryOfThatNameCountsAsPresent) {
    // A directory under the program's name is neither removed nor replaced.
    fs::create_directory(Cleaner());
    EXPECT_FALSE(Launcher().EnsureImage());
    EXPECT_TRUE(fs::is_directory(Cleaner()));
    EXPECT_TRUE(fs::is_empty(Cleaner()));
}

struct AnswerCase {
    const char* name;
    MessageAnswer answer;
    bool starts;
};

// A failing case names itself.
inline void PrintTo(const AnswerCase& c, std::ostream* os) {
    *os << c.name;
}

class CleanerQuestion : public CleanerLauncherTest,
                        public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(CleanerQuestion, AsksThenStartsOnlyOnYes) {
    testing::FakeControls window;
    // The queued answer is what the fake gives to the question Run asks.
    window.QueueAnswer(GetParam().answer);
    Launcher().Run(window);
    // Exactly one question, with Yes and No buttons, whatever the answer.
    EXPECT_EQ(window.Messages(),
              (std::vector<ui::MessageRequest>{
                  {"提示",
                   "当排名突然查询不了或者查询不准确等问题，请先用本功能清除一下IE垃圾。\r\n"
                   "清理请按是，不清理请按否。\r\n无需配置,点击的运行清洁器即可！",
                   ui::MessageButtons::YesNo}}));
    EXPECT_EQ(started_.size(), GetParam().starts ? 1u : 0u);
    // Either way the image written by the click stays on disk.
    EXPECT_EQ(ReadBytes(Cleaner()).size(), sizeof kImage);
}

INSTANTIATE_TEST_SUITE_P(Answers, CleanerQuestion,
                         ::testing::Values(AnswerCase{"Yes", MessageAnswer::Yes, true},
                                           AnswerCase{"No", MessageAnswer::No, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CleanerLauncherTest, AFailedWriteLeavesNoTruncatedCleaner) {
    EXPECT_FALSE(Launcher(std::make_shared<test::FailingWriter>(test::FailingWriter::Step::Write))
                     .EnsureImage());
    // symlink_status, so even a link that points nowhere would count as something left behind.
    EXPECT_FALSE(fs::exists(fs::symlink_status(Cleaner())));
    EXPECT_TRUE(fs::is_empty(Folder()));
    // The next attempt, with room on the disk, writes the whole image.
    EXPECT_TRUE(Launcher().EnsureImage());
    EXPECT_EQ(ReadBytes(Cleaner()).size(), sizeof kImage);
}

TEST_F(CleanerLauncherTest, YesStartsThatVeryFileEvenInAFolderWithSpaces) {
    // "/tmp/x/my folder/CCleaner.exe" read as a command line would start "/tmp/x/my".
    const fs::path folder = Folder() / "my folder";
    fs::create_directory(folder);
    // A decoy script sits where a command line split at the space would point; if it runs, it
    // creates "wrong".
    WriteScript(Folder() / "my", "touch \"" + (Folder() / "wrong").string() + "\"");
    WriteScript(folder / "CCleaner.exe", "touch \"" + (Folder() / "started").string() + "\"");
    testing::FakeControls window;
    window.QueueAnswer(MessageAnswer::Yes);
    // No callback and no writer are passed, so the launcher's default start really runs the
    // script.
    CleanerLauncher(folder, kImage).Run(window);
    // "started" appears only once the script has run, so the test polls every 10 ms for up to 60
    // seconds.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(Folder() / "started") && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(fs::exists(Folder() / "started"));
    EXPECT_FALSE(fs::exists(Folder() / "wrong"));
}

TEST(CleanerImage, IsTheCleanerProgramBuiltAlongside) {
    const auto image = resources::CleanerImage();
    // VELMORA_CLEANER_PATH, given when the tests are built, names the cleaner file the embedded
    // bytes must equal.
    EXPECT_EQ(ReadBytes(VELMORA_CLEANER_PATH),
              std::string(reinterpret_cast<const char*>(image.data()), image.size()));
    // ASSERT stops the test here, so the four-byte read below never goes past the image.
    ASSERT_GT(image.size(), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(image.data()), 4),
              "\x7f"
              "ELF");
}

}  // namespace
}  // namespace velmora::app
