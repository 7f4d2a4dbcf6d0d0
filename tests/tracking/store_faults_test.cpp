// A store the program cannot use as it is: a folder, a read-only file, garbage
// bytes, another program's database, a newer schema. Each opens as far as it
// safely can, says why, and is never written to.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/own_mount_namespace.h"
#include "tests/tracking/store_fixture.h"
#include "tracking/check_store.h"

namespace velmora::tracking {
namespace {

namespace fs = std::filesystem;
using testing::FileBytes;
using testing::FolderEntries;
using testing::FoundRecord;
using testing::PermissionsObeyed;
using testing::RunSql;
using testing::ScratchFolder;
using testing::WriteBytes;

// Every file in `folder` with its bytes.
std::map<std::string, std::string> FolderBytes(const fs::path& folder) {
    // Maps each file directly in `folder` (not in subfolders) to its full contents. Two snapshots
    // compare equal only when no file was added, removed or changed, and std::map keeps the names
    // sorted, so directory order does not matter.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        files[entry.path().filename().string()] = FileBytes(entry.path());
    }
    return files;
}

// A directory at the store path must neither be opened as a database nor have anything created
// inside it.
TEST(StoreFaults, AFolderInThePlaceOfTheStoreIsNamedAndLeftAlone) {
    ScratchFolder folder;
    const auto path = folder / "checks.sqlite3";
    fs::create_directory(path);
    const OpenedStore opened = CheckStore::Open(path);
    EXPECT_FALSE(opened.store);
    EXPECT_EQ(opened.status.problem, StoreProblem::IsDirectory);
    EXPECT_TRUE(fs::is_directory(path));
    // An empty folder afterwards shows that no journal or log was made inside it.
    EXPECT_TRUE(fs::is_empty(path));
}

TEST(StoreFaults, GarbageBytesAreReportedDamagedAndKeptByteForByte) {
    ScratchFolder folder;
    const auto path = folder / "checks.sqlite3";
    std::string garbage;
    // A fixed formula, so every run sees the same 8 KiB. The modulo keeps each byte in 0..250; i =
    // 0 gives 13, and i = 1 gives 7932 % 251 = 151.
    for (int i = 0; i < 8192; ++i) {
        garbage += static_cast<char>((i * 7919 + 13) % 251);
    }
    WriteBytes(path, garbage);

    const OpenedStore opened = CheckStore::Open(path);
    EXPECT_FALSE(opened.store);
    // Streaming the detail into the expectation prints the store's own explanation when the
    // problem differs.
    EXPECT_EQ(opened.status.problem, StoreProblem::Damaged) << opened.status.detail;
    // Compared as a whole: a mismatch would print kilobytes of bytes.
    EXPECT_TRUE(FolderBytes(folder.path()) ==
                (std::map<std::string, std::string>{{"checks.sqlite3", garbage}}));
}

// A valid SQLite database whose tables are not the store's own must be reported Damaged rather
// than given the store's tables.
TEST(StoreFaults, AnotherProgramsDatabaseIsNotTakenOver) {
    ScratchFolder folder;
    const auto path = folder / "checks.sqlite3";
    // RunSql creates the file with one unrelated table and one row.
    ASSERT_TRUE(RunSql(path, "CREATE TABLE notes (text); INSERT INTO notes VALUES ('mine');"));
    const std::string before = FileBytes(path);

    const OpenedStore opened = CheckStore::Open(path);
    EXPECT_FALSE(opened.store);
    EXPECT_EQ(opened.status.problem, StoreProblem::Damaged) << opened.status.detail;
    // Byte-for-byte equality shows that no table was added and no header field was changed.
    EXPECT_TRUE(FileBytes(path) == before);
}

TEST(StoreFaults, ANewerSchemaOpensReadOnlyAndKeepsItsRecords) {
    ScratchFolder folder;
    const auto path = folder / "checks.sqlite3";
    {
        // The scope destroys the first store, closing its connection, before RunSql edits the
        // file.
        auto store = CheckStore::Open(path).store;
        ASSERT_TRUE(store);
        ASSERT_TRUE(store->Record(FoundRecord(100, 7)).ok());
    }
    ASSERT_TRUE(RunSql(path, "PRAGMA user_version = " + std::to_string(kSchemaVersion + 1)));
    // The snapshot is taken after RunSql has closed its handle, so any later write by the
    // read-only store shows in the comparison.
    const std::string before = FileBytes(path);

    OpenedStore opened = CheckStore::Open(path);
    ASSERT_TRUE(opened.store);
    EXPECT_EQ(opened.status.problem, StoreProblem::NewerSchema);
    EXPECT_TRUE(opened.store->ReadOnly());
    EXPECT_EQ(opened.store->SchemaVersion(), kSchemaVersion + 1);
    const auto records = opened.store->Records();
    ASSERT_TRUE(records.ok()) << records.status.detail;
    ASSERT_EQ(records.value.size(), 1u);
    EXPECT_EQ(records.value[0].overallRank, 7);
    // Both write paths, Record and AddTracked, must refuse with the same NewerSchema problem.
    EXPECT_EQ(opened.store->Record(FoundRecord(200, 8)).problem, StoreProblem::NewerSchema);
    EXPECT_EQ(opened.store->AddTracked("x", FoundRecord(0, 1).request).status.problem,
              StoreProblem::NewerSchema);
    // Resetting closes the connection first, so anything written on close would also fail the
    // comparison.
    opened.store.reset();
    EXPECT_TRUE(FileBytes(path) == before);
    // Reading a WAL store leaves SQLite's empty side files, never a log to replay.
    EXPECT_EQ(FileBytes(path.string() + "-wal"), "");
}

// The counterpart of the newer-schema case: a store at kSchemaVersion reopens with an ok status
// and accepts writes.
TEST(StoreFaults, AStoreOfTheCurrentSchemaReopensWritable) {
    ScratchFolder folder;
    const auto path = folder / "checks.sqlite3";
    // The temporary store from the first Open is destroyed at the end of this statement, which
    // closes it before the second Open.
    ASSERT_TRUE(CheckStore::Open(path).store->Record(FoundRecord(100, 7)).ok());
    OpenedStore opened = CheckStore::Open(path);
    ASSERT_TRUE(opened.store);
    EXPECT_TRUE(opened.status.ok()) << opened.status.detail;
    EXPECT_FALSE(opened.store->ReadOnly());
    EXPECT_TRUE(opened.store->Record(FoundRecord(200, 8)).ok());
    // Two records: the one from the first connection is still there and the new one has been
    // added.
    EXPECT_EQ(opened.store->Records().value.size(), 2u);
}

// The first schema, written by hand as a store of the first version left it.
TEST(StoreFaults, AStoreWrittenWithTheFirstSchemaReads) {
    // The SQL lays out the first schema's tables, one request, one title, one found check and one
    // tracked name, and stamps user_version 1. Open must read that layout and still accept a new
    // record afterwards.
    ScratchFolder folder;
    const auto path = folder / "checks.sqlite3";
    ASSERT_TRUE(RunSql(path, R"sql(
PRAGMA journal_mode = WAL;
CREATE TABLE requests (id INTEGER PRIMARY KEY, source TEXT NOT NULL, keyword TEXT NOT NULL,
    list_address TEXT NOT NULL, sort_order TEXT NOT NULL, match_kind TEXT NOT NULL,
    condition TEXT NOT NULL, mode TEXT NOT NULL, page_text TEXT NOT NULL,
    page_count INTEGER NOT NULL, UNIQUE (source, keyword, list_address, sort_order, match_kind,
    condition, mode, page_text, page_count));
CREATE TABLE titles (id INTEGER PRIMARY KEY, text TEXT NOT NULL UNIQUE);
CREATE TABLE links (id INTEGER PRIMARY KEY, text TEXT NOT NULL UNIQUE);
CREATE TABLE checks (id INTEGER PRIMARY KEY, checked_utc INTEGER NOT NULL,
    utc_offset INTEGER NOT NULL, front_end TEXT NOT NULL, request_id INTEGER NOT NULL,
    outcome TEXT NOT NULL, page INTEGER NOT NULL, page_text TEXT NOT NULL,
    position INTEGER NOT NULL, overall_rank INTEGER NOT NULL, page_products INTEGER NOT NULL,
    pages_read INTEGER NOT NULL, title_id INTEGER, link_id INTEGER, ad INTEGER,
    kind TEXT NOT NULL, reason TEXT NOT NULL);
CREATE INDEX checks_by_request ON checks (request_id, checked_utc);
CREATE INDEX checks_by_time ON checks (checked_utc);
CREATE TABLE tracked (id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE,
    request_id INTEGER NOT NULL, added_utc INTEGER NOT NULL);
INSERT INTO requests VALUES (1, 'category', '', 'https://list.jd.com/list.html?cat=1', 'relevance',
    'title', '壳', 'walk', '1', 3);
INSERT INTO titles VALUES (1, '透明壳');
INSERT INTO checks VALUES (1, 1700000000, 28800, 'tracked', 1, 'found', 2, '2', 4, 64, 60, 2,
    1, NULL, NULL, 'products', '');
INSERT INTO tracked VALUES (1, '透明壳', 1, 1690000000);
PRAGMA user_version = 1;
)sql"));
    OpenedStore opened = CheckStore::Open(path);
    ASSERT_TRUE(opened.store);
    EXPECT_TRUE(opened.status.ok()) << opened.status.detail;
    // The filter goes from the tracked name to tracked.request_id and then to request 1, so
    // exactly one check comes back.
    const auto records = opened.store->Records(RecordFilter::OfTracked("透明壳"));
    ASSERT_TRUE(records.ok()) << records.status.detail;
    ASSERT_EQ(records.value.size(), 1u);
    const CheckRecord& record = records.value[0];
    EXPECT_EQ(record.request.listAddress, "https://list.jd.com/list.html?cat=1");
    EXPECT_EQ(record.request.pageCount, 3);
    // The overall_rank stored in the inserted check row.
    EXPECT_EQ(record.overallRank, 64);
    EXPECT_EQ(record.title, "透明壳");
    // link_id is NULL in the row, and it is read back as an empty link.
    EXPECT_EQ(record.link, "");
    // ad is NULL in the row and comes back without a value, which EXPECT_FALSE accepts.
    EXPECT_FALSE(record.ad);
    // checked_utc 1700000000 with utc_offset 28800 (eight hours in seconds) is rendered as local
    // time with a +08:00 suffix.
    EXPECT_EQ(IsoLocal(record.time), "2023-11-15T06:13:20+08:00");
    // A write after the read shows that a store at the first schema is writable, not only
    // readable.
    EXPECT_TRUE(opened.store->Record(FoundRecord(1700086400, 70)).ok());
}

// A store in WAL mode whose file, shared-memory file, log and folder are all
// read-only, with records still in the log and the shared memory in need of
// setting up: the case SQLite answers with SQLITE_READONLY_CANTINIT.
TEST(StoreFaults, AReadOnlyStoreOpensForReadingAndIsNotWritten) {
    ScratchFolder folder;
    // The store is built in a writable "live" folder and copied, so that permissions change only
    // on the copy.
    const auto writable = folder / "live" / "checks.sqlite3";
    const auto frozen = folder / "frozen";
    fs::create_directories(frozen);
    {
        auto store = CheckStore::Open(writable).store;
        ASSERT_TRUE(store);
        for (int i = 1; i <= 3; ++i) {
            ASSERT_TRUE(store->Record(FoundRecord(100 * i, i)).ok());
        }
        // Copied while the writer is open, so the records are still in the log.
        for (const char* suffix : {"", "-wal", "-shm"}) {
            // The empty suffix copies the main file itself.
            fs::copy_file(writable.string() + suffix,
                          (frozen / "checks.sqlite3").string() + suffix);
        }
    }
    const auto path = frozen / "checks.sqlite3";
    // A non-empty log in the copy confirms that the writes the open must find are still in the
    // log.
    ASSERT_GT(fs::file_size(path.string() + "-wal"), 0u);
    // Overwriting the shared-memory file with zero bytes leaves it in need of setting up, which a
    // connection that cannot write it cannot do.
    WriteBytes(path.string() + "-shm", std::string(32768, '\0'));
    // Only owner and group read bits are left, so no file in the copy is writable.
    for (const auto& entry : fs::directory_iterator(frozen)) {
        fs::permissions(entry.path(), fs::perms::owner_read | fs::perms::group_read);
    }
    // Read and search only: the files can still be opened, but none can be created, removed or
    // renamed in the folder.
    fs::permissions(frozen, fs::perms::owner_read | fs::perms::owner_exec);
    const auto before = FolderBytes(frozen);

    // For as long as `obeyed` lives, the capabilities that bypass permission checks are dropped,
    // so the open below meets the permissions an ordinary user would.
    PermissionsObeyed obeyed;
    // If the file still opens for writing, the permissions cannot bind this process, and the test
    // would prove nothing.
    if (!PermissionsObeyed::Unwritable(path)) {
        GTEST_SKIP() << "file permissions do not bind this process";
    }
    OpenedStore opened = CheckStore::Open(path);
    ASSERT_TRUE(opened.store) << opened.status.detail;
    EXPECT_EQ(opened.status.problem, StoreProblem::ReadOnly) << opened.status.detail;
    EXPECT_TRUE(opened.store->ReadOnly());
    const auto records = opened.store->Records();
    ASSERT_TRUE(records.ok()) << records.status.detail;
    EXPECT_EQ(records.value.size(), 3u);
    // A write attempt is answered with ReadOnly rather than an error from SQLite itself.
    EXPECT_EQ(opened.store->Record(FoundRecord(400, 4)).problem, StoreProblem::ReadOnly);
    opened.store.reset();
    // The comparison comes after the connection closes, because closing is when SQLite may
    // checkpoint the log or remove side files.
    EXPECT_TRUE(FolderBytes(frozen) == before);
}

// Only the file is read-only. Its folder stays writable, so side files could be created, yet the
// file's bytes must not change.
TEST(StoreFaults, AReadOnlyFileInAWritableFolderOpensForReading) {
    ScratchFolder folder;
    const auto path = folder / "checks.sqlite3";
    ASSERT_TRUE(CheckStore::Open(path).store->Record(FoundRecord(100, 5)).ok());
    fs::permissions(path, fs::perms::owner_read);
    const std::string before = FileBytes(path);

    PermissionsObeyed obeyed;
    if (!PermissionsObeyed::Unwritable(path)) {
        GTEST_SKIP() << "file permissions do not bind this process";
    }
    OpenedStore opened = CheckStore::Open(path);
    ASSERT_TRUE(opened.store) << opened.status.detail;
    EXPECT_EQ(opened.status.problem, StoreProblem::ReadOnly);
    EXPECT_EQ(opened.store->Records().value.size(), 1u);
    EXPECT_EQ(opened.store->Record(FoundRecord(200, 6)).problem, StoreProblem::ReadOnly);
    opened.store.reset();
    EXPECT_TRUE(FileBytes(path) == before);
}

// One case for the parameterized test: its name, a function that puts a non-regular file at the
// path, and a phrase the refusal must contain.
struct NotAFileCase {
    // Becomes the test name suffix and is what PrintTo shows.
    const char* name;
    // Makes the thing at `path`; false when this process may not.
    std::function<bool(const fs::path& path)> make;
    // Text the status detail must contain, naming the kind of file that was found.
    const char* said;
};

// Lets gtest print a case by its name instead of dumping the struct's bytes, std::function
// included.
void PrintTo(const NotAFileCase& c, std::ostream* out) {
    *out << c.name;
}

class NotAFile : public ::testing::TestWithParam<NotAFileCase> {};

// Something that is not a regular file where the store should be is refused
// before SQLite opens it, so it is neither read, blocked on nor given a
// journal beside it.
TEST_P(NotAFile, IsRefusedWithItsKindAndLeftAsItWas) {
    const NotAFileCase& c = GetParam();
    ScratchFolder folder;
    const auto path = folder / "checks.sqlite3";
    // `make` returns false right after the failing call, so errno still holds that call's reason
    // for the skip message.
    if (!c.make(path)) {
        GTEST_SKIP() << "this process cannot make " << c.name << ": " << std::strerror(errno);
    }
    // The entries are taken after the node exists, so only files that Open itself might add are
    // compared.
    const std::vector<std::string> before = FolderEntries(folder.path());
    // Both a normal and a read-only open must refuse, so the check of the file's kind cannot
    // depend on the mode.
    for (const bool readOnly : {false, true}) {
        OpenOptions options;
        options.readOnly = readOnly;
        const OpenedStore opened = CheckStore::Open(path, options);
        EXPECT_FALSE(opened.store);
        EXPECT_EQ(opened.status.problem, StoreProblem::CannotOpen);
        EXPECT_NE(opened.status.detail.find(c.said), std::string::npos) << opened.status.detail;
    }
    // The same entries as before: no journal, log or shared-memory file appeared beside the path.
    EXPECT_EQ(FolderEntries(folder.path()), before);
    // These would appear only if an open followed the link to /dev/null and made side files beside
    // its target.
    EXPECT_FALSE(fs::exists("/dev/null-journal"));
    EXPECT_FALSE(fs::exists("/dev/null-wal"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NotAFile,
    ::testing::Values(
        NotAFileCase{"Pipe", [](const fs::path& p) { return mkfifo(p.c_str(), 0600) == 0; },
                     "a pipe (FIFO)"},
        NotAFileCase{"Socket",
                     [](const fs::path& p) {
                         // SOCK_CLOEXEC keeps the descriptor out of any child the process starts.
                         const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                         sockaddr_un address{};
                         address.sun_family = AF_UNIX;
                         // The copy leaves room for a terminating zero. Binding is attempted only
                         // when the whole path fits, so a cut-short path is never bound.
                         std::strncpy(address.sun_path, p.c_str(), sizeof address.sun_path - 1);
                         const bool bound = fd >= 0 &&
                                            p.string().size() < sizeof address.sun_path &&
                                            bind(fd, reinterpret_cast<const sockaddr*>(&address),
                                                 sizeof address) == 0;
                         // Closing the descriptor leaves the bound socket file on disk, which is
                         // all the case needs.
                         if (fd >= 0) {
                             close(fd);
                         }
                         return bound;
                     },
                     "a socket"},
        NotAFileCase{"LinkToADevice",
                     [](const fs::path& p) {
                         // As root, a device of our own, so that a store
                         // opened through the link would leave its journal
                         // here and not in /dev; without root the system's,
                         // beside which nothing can be made anyway.
                         const fs::path device = p.parent_path() / "device";
                         // Only root may make the device node, so without root `own` is false and
                         // the link points at /dev/null.
                         const bool own = geteuid() == 0 &&
                                          mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
                         // A failed symlink returns false, and the test body skips the case.
                         return symlink(own ? device.c_str() : "/dev/null", p.c_str()) == 0;
                     },
                     "a character device"},
        NotAFileCase{
            "DeviceNode",
            [](const fs::path& p) { return mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; },
            "a character device"}),
    [](const auto& info) { return std::string(info.param.name); });

// A store of three records and a tracked check in `folder`, copied from a
// live one while it is still open, so the log holds the writes: with the log
// and the shared-memory file as asked, or closed first, the main file alone.
enum class SideFiles { None, Log, LogAndSharedMemory };

// Lets gtest print the parameter in words in failure messages.
void PrintTo(SideFiles side, std::ostream* out) {
    *out << (side == SideFiles::None  ? "main file alone"
             : side == SideFiles::Log ? "with its log"
                                      : "with its log and shared memory");
}

// Writes three records and one tracked check through a live store, then copies it into a "frozen"
// folder and returns the copy's path; the live one is left beside it.
fs::path FrozenStore(const fs::path& folder, SideFiles side) {
    const fs::path live = folder / "live" / "checks.sqlite3";
    const fs::path frozen = folder / "frozen" / "checks.sqlite3";
    fs::create_directories(frozen.parent_path());
    {
        auto store = CheckStore::Open(live).store;
        // EXPECT rather than ASSERT, since the function returns a value. On failure it returns the
        // frozen path with nothing copied.
        EXPECT_TRUE(store);
        if (!store) {
            return frozen;
        }
        for (int i = 1; i <= 3; ++i) {
            EXPECT_TRUE(store->Record(FoundRecord(100 * i, i)).ok());
        }
        // The tracked check makes "1 tracked" part of what the read-only opens must show.
        EXPECT_TRUE(store->AddTracked("壳", FoundRecord(0, 1).request).ok());
        // Copying inside the scope, while the writer is still open, catches the writes in the log
        // beside the main file.
        if (side != SideFiles::None) {
            fs::copy_file(live, frozen);
            fs::copy_file(live.string() + "-wal", frozen.string() + "-wal");
            // A non-empty log shows that the copy really carries writes for the reader to find
            // there.
            EXPECT_GT(fs::file_size(frozen.string() + "-wal"), 0u);
        }
        if (side == SideFiles::LogAndSharedMemory) {
            fs::copy_file(live.string() + "-shm", frozen.string() + "-shm");
        }
    }
    // For the main file alone, the copy waits until the store has closed, as the comment above
    // FrozenStore describes.
    if (side == SideFiles::None) {
        fs::copy_file(live, frozen);
    }
    return frozen;
}

// What a store opened at `path` shows: its status, its records and tracked
// checks, and what a new record gets.
std::string WhatTheStoreShows(const fs::path& path) {
    // Builds one line of the form "status; N records; M tracked; new record status; detail", such
    // as "read-only; 3 records; 1 tracked; new record read-only; …". Callers compare the prefix
    // and search the detail.
    OpenedStore opened = CheckStore::Open(path);
    if (!opened.store) {
        // When the open fails, the line says so, with the problem's name and detail, so a failing
        // expectation prints why.
        return "not opened: " + std::string(StoreProblemName(opened.status.problem)) + ": " +
               opened.status.detail;
    }
    // Records and tracked checks are read in earlier statements than the write attempt, so the
    // counts are of the store as it opened.
    const auto records = opened.store->Records();
    const auto tracked = opened.store->TrackedChecks();
    return std::string(StoreProblemName(opened.status.problem)) + "; " +
           (records.ok() ? std::to_string(records.value.size()) + " records" : "no records") +
           "; " +
           (tracked.ok() ? std::to_string(tracked.value.size()) + " tracked" : "no tracked") +
           "; new record " +
           std::string(StoreProblemName(opened.store->Record(FoundRecord(400, 4)).problem)) + "; " +
           opened.status.detail;
}

class ReadOnlyMount : public ::testing::TestWithParam<SideFiles> {};

// The store's folder is mounted read-only: the records are read, with the
// log's writes among them, and a new record is refused as read-only.
TEST_P(ReadOnlyMount, TheRecordsAreReadAndNothingIsWritten) {
    ScratchFolder folder;
    const fs::path path = FrozenStore(folder.path(), GetParam());
    // The entries are listed before the mount, so the comparison after it covers the same folder
    // from outside the namespace.
    const std::vector<std::string> before = FolderEntries(path.parent_path());
    // The lambda's returned string comes back as run.output. run.skipped is non-empty when the
    // test could not get a mount namespace of its own.
    const velmora::testing::NamespaceRun run =
        velmora::testing::InOwnMountNamespace([&]() -> std::string {
            // Binding the folder onto itself read-only changes its mount in place, so the store
            // keeps the same path.
            if (const std::string error =
                    velmora::testing::BindMount(path.parent_path(), path.parent_path(), true);
                !error.empty()) {
                return "mount failed: " + error;
            }
            return WhatTheStoreShows(path);
        });
    if (!run.skipped.empty()) {
        GTEST_SKIP() << "no mount namespace of its own: " << run.skipped;
    }
    // rfind with position 0 returning 0 means the output starts with the prefix; the detail after
    // it may vary.
    EXPECT_EQ(run.output.rfind("read-only; 3 records; 1 tracked; new record read-only; ", 0), 0u)
        << run.output;
    // The detail must carry the system's text for EROFS, naming the read-only mount as the cause.
    EXPECT_NE(run.output.find("Read-only file system"), std::string::npos) << run.output;
    // Entries are compared only by name: the mount blocks writes, so any new name would have to
    // come from outside the mount.
    EXPECT_EQ(FolderEntries(path.parent_path()), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadOnlyMount,
                         ::testing::Values(SideFiles::None, SideFiles::Log,
                                           SideFiles::LogAndSharedMemory),
                         [](const auto& info) {
                             // Turns each side-file choice into the suffix of the test name.
                             switch (info.param) {
                                 case SideFiles::None:
                                     return "MainFileAlone";
                                 case SideFiles::Log:
                                     return "WithItsLog";
                                 case SideFiles::LogAndSharedMemory:
                                     return "WithItsLogAndSharedMemory";
                             }
                             return "";
                         });

// Probes by creating a new file. If that succeeds, the folder still takes files, so the probe is
// removed and false is returned.
bool FolderTakesNoNewFile(const fs::path& folder) {
    const fs::path probe = folder / "probe";
    // O_EXCL makes a leftover probe fail with EEXIST rather than be reused.
    const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        close(fd);
        unlink(probe.c_str());
        return false;
    }
    // Only EACCES or EROFS proves the folder refuses new files; any other error returns false.
    return errno == EACCES || errno == EROFS;
}

// Sets TMPDIR for as long as it lives.
class TemporaryFolderVariable {
  public:
    explicit TemporaryFolderVariable(const fs::path& folder) {
        if (const char* old = std::getenv("TMPDIR")) {
            // saved_ stays empty when TMPDIR was unset, so the destructor unsets it again instead
            // of setting an empty value.
            saved_ = old;
        }
        // The 1 overwrites any value already set.
        setenv("TMPDIR", folder.c_str(), 1);
    }
    ~TemporaryFolderVariable() {
        if (saved_) {
            setenv("TMPDIR", saved_->c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
    }
    // Not copyable: two copies would each restore TMPDIR when destroyed.
    TemporaryFolderVariable(const TemporaryFolderVariable&) = delete;
    TemporaryFolderVariable& operator=(const TemporaryFolderVariable&) = delete;

  private:
    // TMPDIR's value before construction, or nothing if it was unset.
    std::optional<std::string> saved_;
};

// The file may be written but its folder takes no new file: neither the log
// nor a journal can be made, whichever the store uses. It opens for reading
// rather than failing at once or at the first record.
TEST(StoreFaults, AStoreWhoseFolderRefusesTheJournalOpensForReading) {
    // Both a WAL store, which needs its log and shared-memory files, and a rollback-journal store,
    // which needs a journal, must open for reading when no file can be made.
    for (const bool wal : {true, false}) {
        SCOPED_TRACE(wal ? "WAL store" : "rollback-journal store");
        ScratchFolder folder;
        // The main file alone, closed, with no side files. For the rollback case its journal mode
        // is switched before the folder is locked.
        const fs::path path = FrozenStore(folder.path(), SideFiles::None);
        if (!wal) {
            ASSERT_TRUE(RunSql(path, "PRAGMA journal_mode = DELETE"));
        }
        // The file keeps its write bit; only the folder loses its own.
        fs::permissions(path.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
        const auto before = FolderBytes(path.parent_path());

        PermissionsObeyed obeyed;
        // The folder probe is used rather than Unwritable, because the file itself is meant to
        // stay writable.
        if (!FolderTakesNoNewFile(path.parent_path())) {
            GTEST_SKIP() << "file permissions do not bind this process";
        }
        const std::string shows = WhatTheStoreShows(path);
        EXPECT_EQ(shows.rfind("read-only; 3 records; 1 tracked; new record read-only; ", 0), 0u)
            << shows;
        // The detail must name the folder as the reason the store opened read-only.
        EXPECT_NE(shows.find("its folder"), std::string::npos) << shows;
        EXPECT_TRUE(FolderBytes(path.parent_path()) == before);
    }
}

// A read-only store whose log holds writes, with no shared-memory file and
// none to be made: the log is read from a private copy, which goes with the
// store.
TEST(StoreFaults, ALogThatCannotBeReadInPlaceIsReadFromAPrivateCopy) {
    ScratchFolder folder;
    // The log is copied but the shared-memory file is not, and the locked folder below keeps one
    // from being made.
    const fs::path path = FrozenStore(folder.path(), SideFiles::Log);
    for (const auto& entry : fs::directory_iterator(path.parent_path())) {
        fs::permissions(entry.path(), fs::perms::owner_read);
    }
    fs::permissions(path.parent_path(), fs::perms::owner_read | fs::perms::owner_exec);
    const auto before = FolderBytes(path.parent_path());
    // TMPDIR points at a folder of the test's own, so where the private copy goes can be checked
    // afterwards.
    const fs::path temporary = folder / "tmp";
    fs::create_directories(temporary);
    // Kept alive to the end of the test, so TMPDIR stays set through the open and the close.
    const TemporaryFolderVariable copiesThere(temporary);

    PermissionsObeyed obeyed;
    if (!PermissionsObeyed::Unwritable(path)) {
        GTEST_SKIP() << "file permissions do not bind this process";
    }
    const std::string shows = WhatTheStoreShows(path);
    EXPECT_EQ(shows.rfind("read-only; 3 records; 1 tracked; new record read-only; ", 0), 0u)
        << shows;
    // An empty folder once WhatTheStoreShows has returned shows that the private copy went away
    // with the store.
    EXPECT_TRUE(FolderEntries(temporary).empty());
    EXPECT_TRUE(FolderBytes(path.parent_path()) == before);
}

// An empty file that may only be read is a store without records: reading it
// finds nothing, writing is refused, and the file stays empty.
TEST(StoreFaults, AnEmptyFileThatCanOnlyBeReadHasNoRecords) {
    ScratchFolder folder;
    const auto path = folder / "checks.sqlite3";
    // A zero-byte file, which is then made read-only.
    WriteBytes(path, "");
    fs::permissions(path, fs::perms::owner_read);

    PermissionsObeyed obeyed;
    if (!PermissionsObeyed::Unwritable(path)) {
        GTEST_SKIP() << "file permissions do not bind this process";
    }
    // The second call only builds the failure message; each call opens and closes the store
    // afresh.
    EXPECT_EQ(
        WhatTheStoreShows(path).rfind("read-only; 0 records; 0 tracked; new record read-only; ", 0),
        0u)
        << WhatTheStoreShows(path);
    EXPECT_EQ(FileBytes(path), "");
    // Only the store's name is left: no journal, log or shared-memory file was made.
    EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{"checks.sqlite3"});
}

// A regular file stands where a parent folder must be created, so making the folders fails, and
// Open must return CannotOpen instead of letting an exception escape.
TEST(StoreFaults, AFolderThatCannotBeCreatedIsReportedNotThrown) {
    ScratchFolder folder;
    WriteBytes(folder / "file", "x");
    const OpenedStore opened = CheckStore::Open(folder / "file" / "velmora" / "checks.sqlite3");
    EXPECT_FALSE(opened.store);
    EXPECT_EQ(opened.status.problem, StoreProblem::CannotOpen) << opened.status.detail;
}

}  // namespace
}  // namespace velmora::tracking
