// Replacing and reading files without touching anything that is not a file
// of ours: links followed to the file they name, pipes, devices, folders and
// sockets refused and left as they are, modes kept, and a failed replacement
// leaving the old file whole.
#include "web/files.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/web/jar_files.h"

namespace velmora::web {

// A failing step names itself.
inline void PrintTo(WriteStep step, std::ostream* os) {
    // The array is indexed by the step's numeric value, so it reads WriteStep's steps as counting
    // up from zero in this order. A new step needs its name added here.
    constexpr const char* kNames[] = {"Create", "Write", "Sync", "Rename"};
    *os << kNames[static_cast<int>(step)];
}
namespace {

namespace fs = std::filesystem;
using testing::FileBytes;
using testing::FolderEntries;
using testing::ModeOf;
using testing::ScratchFolder;
using testing::WriteBytes;

// A bound socket at `path`, closed at once: the file system entry stays.
void MakeSocket(const fs::path& path) {
    // The socket is made only so that bind leaves an entry in the file system. The descriptor
    // itself is never used.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path is a fixed array and strcpy also copies the terminating null, so the path must be
    // strictly shorter than it. A long scratch path fails this check instead of being copied past
    // the end.
    ASSERT_LT(path.string().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, path.c_str());
    // bind creates the socket's entry at the path. Closing the descriptor afterwards does not
    // remove the entry, so the refusal test finds a socket standing there.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

TEST(AtomicWrite, ANewFileGetsTheNewFileModeAndAnExistingOneKeepsItsOwn) {
    ScratchFolder folder;
    AtomicWriteOptions options;
    // newFileMode applies only to a file the write creates. The second write below passes the same
    // options to an existing 0600 file and must leave that file at 0600.
    options.newFileMode = 0644;
    // The "sub" folder does not exist beforehand, so this write also has to make the missing
    // parent folder.
    ASSERT_TRUE(WriteFileAtomically(folder / "sub" / "new.csv", "a,b\n", options).ok);
    EXPECT_EQ(FileBytes(folder / "sub" / "new.csv"), "a,b\n");
    // The umask takes its bits away, as from any file the seller creates.
    EXPECT_EQ(ModeOf(folder / "sub" / "new.csv") & ~0644, 0u);
    // Some owner bit must survive. For example, umask 022 leaves 0644 and umask 077 leaves 0600,
    // and both pass both checks.
    EXPECT_NE(ModeOf(folder / "sub" / "new.csv") & 0600, 0u);

    WriteBytes(folder / "private.csv", "old", 0600);
    const FileWrite write = WriteFileAtomically(folder / "private.csv", "new", options);
    ASSERT_TRUE(write.ok) << write.reason;
    EXPECT_EQ(FileBytes(folder / "private.csv"), "new");
    EXPECT_EQ(ModeOf(folder / "private.csv"), 0600u);
    // Only the written file and the folder remain, so no temporary file was left beside
    // private.csv.
    EXPECT_EQ(FolderEntries(folder.path()), (std::vector<std::string>{"private.csv", "sub"}));
}

TEST(AtomicWrite, AForcedModeHoldsForAnExistingFileToo) {
    ScratchFolder folder;
    WriteBytes(folder / "jar", "old", 0644);
    AtomicWriteOptions options;
    // Unlike newFileMode, forcedMode replaces the mode of a file that is already there, here
    // turning 0644 into 0600.
    options.forcedMode = 0600;
    ASSERT_TRUE(WriteFileAtomically(folder / "jar", "new", options).ok);
    EXPECT_EQ(ModeOf(folder / "jar"), 0600u);
}

TEST(AtomicWrite, ALinkIsFollowedAndStaysALink) {
    ScratchFolder folder;
    fs::create_directories(folder / "elsewhere");
    fs::create_directories(folder / "t");
    WriteBytes(folder / "elsewhere" / "sheet.csv", "old", 0640);
    // The target is relative, so it is resolved from folder t: "../elsewhere/sheet.csv" reaches
    // the real file.
    fs::create_symlink("../elsewhere/sheet.csv", folder / "t" / "link.csv");
    const FileWrite write = WriteFileAtomically(folder / "t" / "link.csv", "new");
    ASSERT_TRUE(write.ok) << write.reason;
    EXPECT_TRUE(fs::is_symlink(folder / "t" / "link.csv"));
    EXPECT_EQ(FileBytes(folder / "elsewhere" / "sheet.csv"), "new");
    EXPECT_EQ(ModeOf(folder / "elsewhere" / "sheet.csv"), 0640u);
    // written reports where the bytes actually went: the resolved target, with the link and ".."
    // gone, not the path that was asked for.
    EXPECT_EQ(write.written, fs::canonical(folder / "elsewhere" / "sheet.csv"));
    // No temporary file is left beside the link or beside its target.
    EXPECT_EQ(FolderEntries(folder / "t"), std::vector<std::string>{"link.csv"});
    EXPECT_EQ(FolderEntries(folder / "elsewhere"), std::vector<std::string>{"sheet.csv"});
}

TEST(AtomicWrite, ALinkIsRefusedWhereLinksAreNotFollowed) {
    ScratchFolder folder;
    WriteBytes(folder / "target", "old");
    fs::create_symlink("target", folder / "link");
    AtomicWriteOptions options;
    // With followLinks false the link is refused outright. Neither the link nor its target
    // changes.
    options.followLinks = false;
    const FileWrite write = WriteFileAtomically(folder / "link", "new", options);
    EXPECT_FALSE(write.ok);
    EXPECT_NE(write.reason.find("it is a symbolic link"), std::string::npos) << write.reason;
    EXPECT_EQ(FileBytes(folder / "target"), "old");
    EXPECT_TRUE(fs::is_symlink(folder / "link"));
}

// name labels the case, make builds the thing that stands at the path, and reason is a fragment
// that write.reason must contain.
struct RefusedCase {
    const char* name;
    void (*make)(const fs::path&);
    const char* reason;
};

// A failing case names itself.
inline void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.name;
}

class AtomicWriteRefuses : public ::testing::TestWithParam<RefusedCase> {};

// Whatever stands at the path and is no file stays as it was.
TEST_P(AtomicWriteRefuses, WhatIsNoFile) {
    ScratchFolder folder;
    const fs::path path = folder / "out.csv";
    GetParam().make(path);
    // symlink_status does not follow links. The entry at the path itself is compared, so a link
    // must still be a link afterwards and not be replaced by a file.
    const auto before = fs::symlink_status(path).type();
    // Taken before the write, so any leftover temporary file or replaced entry shows up as a
    // difference.
    const std::vector<std::string> entries = FolderEntries(folder.path());
    const FileWrite write = WriteFileAtomically(path, "a,b\n");
    EXPECT_FALSE(write.ok);
    EXPECT_NE(write.reason.find(GetParam().reason), std::string::npos) << write.reason;
    EXPECT_EQ(fs::symlink_status(path).type(), before);
    EXPECT_EQ(FolderEntries(folder.path()), entries);
}

// The name generator uses each case's name, so a failure names the case, e.g. WhatIsNoFile/Pipe.
INSTANTIATE_TEST_SUITE_P(
    Cases, AtomicWriteRefuses,
    ::testing::Values(
        RefusedCase{"Pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
                    "it is a pipe"},
        RefusedCase{"Folder", [](const fs::path& p) { fs::create_directory(p); }, "it is a folder"},
        RefusedCase{"Socket", MakeSocket, "it is a socket"},
        RefusedCase{"LinkToAPipe",
                    [](const fs::path& p) {
                        // The pipe stands beside the path as "out.csv.pipe".
                        ASSERT_EQ(::mkfifo((p.string() + ".pipe").c_str(), 0600), 0);
                        // Only the file name is used as the target, so the link resolves within
                        // the same folder. The write follows it, finds a pipe and reports "no
                        // file".
                        fs::create_symlink(p.filename().string() + ".pipe", p);
                    },
                    "no file"},
        RefusedCase{"LinkToNothing",
                    [](const fs::path& p) { fs::create_symlink("missing.csv", p); },
                    "a symbolic link to nothing"},
        RefusedCase{"LinkThatLoops", [](const fs::path& p) { fs::create_symlink(p, p); },
                    "a symbolic link that loops"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AtomicWrite, ADeviceIsRefused) {
    // A node of the test's own: were the writer to replace it, no device the
    // machine uses would be lost.
    ScratchFolder folder;
    const fs::path device = folder / "null";
    // Making a character device usually needs privileges, so the test is skipped rather than
    // failed where mknod is refused.
    if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
        GTEST_SKIP() << "cannot make a device node here: " << std::strerror(errno);
    }
    const FileWrite write = WriteFileAtomically(device, "a,b\n");
    EXPECT_FALSE(write.ok);
    EXPECT_NE(write.reason.find("it is a device"), std::string::npos) << write.reason;
    struct stat status {};
    // lstat checks the node itself: it must still be a character device, and the folder must hold
    // nothing else.
    ASSERT_EQ(::lstat(device.c_str(), &status), 0);
    EXPECT_TRUE(S_ISCHR(status.st_mode));
    EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{"null"});
}

class AtomicWriteFailedStep : public ::testing::TestWithParam<WriteStep> {};

TEST_P(AtomicWriteFailedStep, LeavesTheOldFileWholeAndNoTemporaryFile) {
    ScratchFolder folder;
    WriteBytes(folder / "list.csv", "old", 0644);
    AtomicWriteOptions options;
    const WriteStep failing = GetParam();
    // allowStep is consulted for each step. Refusing exactly one of them makes only that step
    // fail, and the instantiation below covers all four in turn.
    options.allowStep = [failing](WriteStep step) { return step != failing; };
    const FileWrite write = WriteFileAtomically(folder / "list.csv", "new bytes", options);
    EXPECT_FALSE(write.ok);
    EXPECT_FALSE(write.reason.empty());
    EXPECT_EQ(FileBytes(folder / "list.csv"), "old");
    // Even when Write or Sync fails after the temporary file already exists, that file must be
    // gone and the old file left untouched.
    EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{"list.csv"});
}

INSTANTIATE_TEST_SUITE_P(Steps, AtomicWriteFailedStep,
                         ::testing::Values(WriteStep::Create, WriteStep::Write, WriteStep::Sync,
                                           WriteStep::Rename));

TEST(ReadRegularFile, ReadsAFileAndRefusesWhatIsNone) {
    ScratchFolder folder;
    WriteBytes(folder / "page.html", "<html>");
    EXPECT_EQ(ReadRegularFile(folder / "page.html", 100).bytes, "<html>");
    // "<html>" is 6 bytes, so a limit of 5 gives TooLarge while 100 reads it whole.
    EXPECT_EQ(ReadRegularFile(folder / "page.html", 5).problem, ReadProblem::TooLarge);
    EXPECT_EQ(ReadRegularFile(folder / "missing", 100).problem, ReadProblem::Missing);
    // The scratch folder itself is refused as NotAFile.
    EXPECT_EQ(ReadRegularFile(folder.path(), 100).problem, ReadProblem::NotAFile);
    // Nobody writes to the pipe and /dev/zero never ends: neither is waited on.
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    // Opening a FIFO for reading with no writer would block. Because this call returns, the type
    // must be checked before any open waits.
    const FileRead pipe = ReadRegularFile(folder / "pipe", 100);
    EXPECT_EQ(pipe.problem, ReadProblem::NotAFile);
    EXPECT_EQ(pipe.reason, "it is a pipe, not a file");
    // The limit here is 10 MiB (10 << 20 bytes), yet the character device is refused by its type
    // instead of being read until the limit.
    EXPECT_EQ(ReadRegularFile("/dev/zero", std::size_t{10} << 20).problem, ReadProblem::NotAFile);
    fs::create_symlink("page.html", folder / "link.html");
    // Reading follows links, unlike the refusals in the write tests for pipes and other non-files.
    EXPECT_EQ(ReadRegularFile(folder / "link.html", 100).bytes, "<html>");
}

}  // namespace
}  // namespace velmora::web
