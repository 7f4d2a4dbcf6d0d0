// A store the program cannot use as it is: a folder, a read-only file, garbage
// bytes, another program's database, a newer schema. Each opens as far as it
// safely can, says why, and is never written to.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/tracking/store_fixture.h"
#include "tracking/check_store.h"

namespace velmora::tracking {
namespace {

namespace fs = std::filesystem;
using testing::FileBytes;
using testing::FoundRecord;
using testing::PermissionsObeyed;
using testing::RunSql;
using testing::ScratchFolder;
using testing::WriteBytes;

// Every file in `folder` with its bytes.
std::map<std::string, std::string> FolderBytes(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        files[entry.path().filename().string()] = FileBytes(entry.path());
    }
    return files;
}

TEST(StoreFaults, AFolderInThePlaceOfTheStoreIsNamedAndLeftAlone) {
    ScratchFolder folder;
    const auto path = folder / "checks.sqlite3";
    fs::create_directory(path);
    const OpenedStore opened = CheckStore::Open(path);
    EXPECT_FALSE(opened.store);
    EXPECT_EQ(opened.status.problem, StoreProblem::IsDirectory);
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_TRUE(fs::is_empty(path));
}

TEST(StoreFaults, GarbageBytesAreReportedDamagedAndKeptByteForByte) {
    ScratchFolder folder;
    const auto path = folder / "checks.sqlite3";
    std::string garbage;
    for (int i = 0; i < 8192; ++i) {
        garbage += static_cast<char>((i * 7919 + 13) % 251);
    }
    WriteBytes(path, garbage);

    const OpenedStore opened = CheckStore::Open(path);
    EXPECT_FALSE(opened.store);
    EXPECT_EQ(opened.status.problem, StoreProblem::Damaged) << opened.status.detail;
    // Compared as a whole: a mismatch would print kilobytes of bytes.
    EXPECT_TRUE(FolderBytes(folder.path()) ==
                (std::map<std::string, std::string>{{"checks.sqlite3", garbage}}));
}

TEST(StoreFaults, AnotherProgramsDatabaseIsNotTakenOver) {
    ScratchFolder folder;
    const auto path = folder / "checks.sqlite3";
    ASSERT_TRUE(RunSql(path, "CREATE TABLE notes (text); INSERT INTO notes VALUES ('mine');"));
    const std::string before = FileBytes(path);

    const OpenedStore opened = CheckStore::Open(path);
    EXPECT_FALSE(opened.store);
    EXPECT_EQ(opened.status.problem, StoreProblem::Damaged) << opened.status.detail;
    EXPECT_TRUE(FileBytes(path) == before);
}

TEST(StoreFaults, ANewerSchemaOpensReadOnlyAndKeepsItsRecords) {
    ScratchFolder folder;
    const auto path = folder / "checks.sqlite3";
    {
        auto store = CheckStore::Open(path).store;
        ASSERT_TRUE(store);
        ASSERT_TRUE(store->Record(FoundRecord(100, 7)).ok());
    }
    ASSERT_TRUE(RunSql(path, "PRAGMA user_version = " + std::to_string(kSchemaVersion + 1)));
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
    EXPECT_EQ(opened.store->Record(FoundRecord(200, 8)).problem, StoreProblem::NewerSchema);
    EXPECT_EQ(opened.store->AddTracked("x", FoundRecord(0, 1).request).status.problem,
              StoreProblem::NewerSchema);
    opened.store.reset();
    EXPECT_TRUE(FileBytes(path) == before);
    // Reading a WAL store leaves SQLite's empty side files, never a log to replay.
    EXPECT_EQ(FileBytes(path.string() + "-wal"), "");
}

TEST(StoreFaults, AStoreOfTheCurrentSchemaReopensWritable) {
    ScratchFolder folder;
    const auto path = folder / "checks.sqlite3";
    ASSERT_TRUE(CheckStore::Open(path).store->Record(FoundRecord(100, 7)).ok());
    OpenedStore opened = CheckStore::Open(path);
    ASSERT_TRUE(opened.store);
    EXPECT_TRUE(opened.status.ok()) << opened.status.detail;
    EXPECT_FALSE(opened.store->ReadOnly());
    EXPECT_TRUE(opened.store->Record(FoundRecord(200, 8)).ok());
    EXPECT_EQ(opened.store->Records().value.size(), 2u);
}

// The first schema, written by hand as a store of the first version left it.
TEST(StoreFaults, AStoreWrittenWithTheFirstSchemaReads) {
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
    const auto records = opened.store->Records(RecordFilter::OfTracked("透明壳"));
    ASSERT_TRUE(records.ok()) << records.status.detail;
    ASSERT_EQ(records.value.size(), 1u);
    const CheckRecord& record = records.value[0];
    EXPECT_EQ(record.request.listAddress, "https://list.jd.com/list.html?cat=1");
    EXPECT_EQ(record.request.pageCount, 3);
    EXPECT_EQ(record.overallRank, 64);
    EXPECT_EQ(record.title, "透明壳");
    EXPECT_EQ(record.link, "");
    EXPECT_FALSE(record.ad);
    EXPECT_EQ(IsoLocal(record.time), "2023-11-15T06:13:20+08:00");
    EXPECT_TRUE(opened.store->Record(FoundRecord(1700086400, 70)).ok());
}

// A store in WAL mode whose file, shared-memory file, log and folder are all
// read-only, with records still in the log and the shared memory in need of
// setting up: the case SQLite answers with SQLITE_READONLY_CANTINIT.
TEST(StoreFaults, AReadOnlyStoreOpensForReadingAndIsNotWritten) {
    ScratchFolder folder;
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
            fs::copy_file(writable.string() + suffix,
                          (frozen / "checks.sqlite3").string() + suffix);
        }
    }
    const auto path = frozen / "checks.sqlite3";
    ASSERT_GT(fs::file_size(path.string() + "-wal"), 0u);
    WriteBytes(path.string() + "-shm", std::string(32768, '\0'));
    for (const auto& entry : fs::directory_iterator(frozen)) {
        fs::permissions(entry.path(), fs::perms::owner_read | fs::perms::group_read);
    }
    fs::permissions(frozen, fs::perms::owner_read | fs::perms::owner_exec);
    const auto before = FolderBytes(frozen);

    PermissionsObeyed obeyed;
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
    EXPECT_EQ(opened.store->Record(FoundRecord(400, 4)).problem, StoreProblem::ReadOnly);
    opened.store.reset();
    EXPECT_TRUE(FolderBytes(frozen) == before);
}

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

TEST(StoreFaults, AFolderThatCannotBeCreatedIsReportedNotThrown) {
    ScratchFolder folder;
    WriteBytes(folder / "file", "x");
    const OpenedStore opened = CheckStore::Open(folder / "file" / "velmora" / "checks.sqlite3");
    EXPECT_FALSE(opened.store);
    EXPECT_EQ(opened.status.problem, StoreProblem::CannotOpen) << opened.status.detail;
}

}  // namespace
}  // namespace velmora::tracking
