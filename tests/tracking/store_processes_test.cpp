// The store and the run lock shared between processes: two writers at once,
// a writer killed in the middle of a batch, and a second tracked run waiting.
#include <sqlite3.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/tracking/store_fixture.h"
#include "tracking/check_store.h"
#include "tracking/run_lock.h"

namespace velmora::tracking {
namespace {

using testing::ScratchFolder;
using testing::WriterProcess;

// The overall ranks each writer (its keyword) recorded, in the order stored.
std::map<std::string, std::vector<int64_t>> RanksByWriter(const std::filesystem::path& path) {
    // Opens the store through CheckStore and groups overallRank by request keyword. A failed open
    // or read is recorded as a test failure. On a failed open the map comes back empty, so the
    // callers' size assertions fail instead of using a null store.
    std::map<std::string, std::vector<int64_t>> ranks;
    OpenedStore opened = CheckStore::Open(path);
    EXPECT_TRUE(opened.status.ok()) << opened.status.detail;
    if (!opened.store) {
        return ranks;
    }
    const auto records = opened.store->Records();
    EXPECT_TRUE(records.ok()) << records.status.detail;
    for (const CheckRecord& record : records.value) {
        ranks[record.request.keyword].push_back(record.overallRank);
    }
    return ranks;
}

// OneTo(3) is {1, 2, 3}; zero gives an empty vector.
std::vector<int64_t> OneTo(int64_t count) {
    std::vector<int64_t> numbers;
    for (int64_t i = 1; i <= count; ++i) {
        numbers.push_back(i);
    }
    return numbers;
}

TEST(StoreProcesses, TwoWritersOnAFreshStoreKeepEveryRecord) {
    ScratchFolder folder;
    const auto path = (folder / "checks.sqlite3").string();
    constexpr int kEach = 150;
    // Both children start before either has created the store, so they race to create it as well
    // as to write. Each keyword must read back as exactly 1 to 150 in stored order, with none
    // lost.
    WriterProcess first({path, "first writer", std::to_string(kEach)});
    WriterProcess second({path, "second writer", std::to_string(kEach)});
    EXPECT_EQ(first.Wait(), 0);
    EXPECT_EQ(second.Wait(), 0);

    const auto ranks = RanksByWriter(path);
    ASSERT_EQ(ranks.size(), 2u);
    EXPECT_EQ(ranks.at("first writer"), OneTo(kEach));
    EXPECT_EQ(ranks.at("second writer"), OneTo(kEach));
}

TEST(StoreProcesses, AWriterKilledMidBatchLeavesEveryEarlierRecord) {
    ScratchFolder folder;
    const auto path = (folder / "checks.sqlite3").string();
    constexpr int kSingles = 40;
    constexpr int kBatch = 200000;
    WriterProcess writer({path, "killed", std::to_string(kSingles), std::to_string(kBatch)});
    int committed = 0;
    // The writer prints each single's number once committed, then "batch" before its one big
    // transaction. committed ends as the last number read, and ReadLine's nullopt ends the loop if
    // the writer stops early.
    while (auto line = writer.ReadLine()) {
        if (*line == "batch") {
            break;
        }
        committed = std::stoi(*line);
    }
    ASSERT_EQ(committed, kSingles);
    // Killed once the batch's transaction has spilled pages into the log,
    // so the kill lands inside the transaction rather than before it.
    const std::string log = path + "-wal";
    std::error_code error;
    const auto logBefore = std::filesystem::file_size(log, error);
    // Polls every millisecond until the log has grown 1 MiB (1 << 20 = 1048576 bytes) past its
    // size at "batch", or until the writer has ended.
    while (writer.Running() && std::filesystem::file_size(log, error) < logBefore + (1u << 20)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // If the writer finished before that growth was seen, Wait reports 0 rather than 128 +
    // SIGKILL, and the final expectation fails the test.
    const bool killedInBatch = writer.Running();
    writer.Kill();
    EXPECT_EQ(writer.Wait(), killedInBatch ? 128 + SIGKILL : 0);

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* check = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr);
    ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok");
    sqlite3_finalize(check);
    sqlite3_close(db);

    const auto ranks = RanksByWriter(path);
    ASSERT_EQ(ranks.size(), 1u);
    // The batch is one transaction: none of it when killed inside it (all of
    // it had the commit just made it), never a part.
    const auto& stored = ranks.at("killed");
    // Only two counts pass: 40 stored, expecting 1 to 40, or 200040 stored, expecting 1 to 200040;
    // any part of the batch fails.
    EXPECT_EQ(stored, OneTo(stored.size() == kSingles ? kSingles : kSingles + kBatch));
    EXPECT_TRUE(killedInBatch);
}

TEST(StoreProcesses, ASecondTrackedRunWaitsForTheFirstOrRefusesWithoutWaiting) {
    ScratchFolder folder;
    const auto path = folder / "checks.sqlite3";
    WriterProcess holder({path.string(), "--hold-lock"});
    ASSERT_EQ(holder.ReadLine(), "locked");

    // While the child holds the lock, a NoWait attempt reports busy with no error text: busy is
    // not a failure.
    const LockAttempt refused = RunLock::Acquire(path, LockWait::NoWait);
    EXPECT_FALSE(refused.held());
    EXPECT_TRUE(refused.busy);
    EXPECT_TRUE(refused.error.empty()) << refused.error;

    int saidSo = 0;
    // The callback must run once for the whole wait. Closing the holder's input makes it exit and
    // release the lock, which ends the wait with the lock held and waited set.
    const LockAttempt waited = RunLock::Acquire(path, LockWait::Wait, [&] {
        ++saidSo;
        holder.CloseInput();  // the first run ends
    });
    EXPECT_TRUE(waited.held());
    EXPECT_TRUE(waited.waited);
    EXPECT_EQ(saidSo, 1);
    EXPECT_EQ(holder.Wait(), 0);
}

TEST(StoreProcesses, AWaitForTheRunLockCanBeGivenUp) {
    ScratchFolder folder;
    const auto path = folder / "checks.sqlite3";
    WriterProcess holder({path.string(), "--hold-lock"});
    ASSERT_EQ(holder.ReadLine(), "locked");
    int asked = 0;
    const LockAttempt attempt =
        RunLock::Acquire(path, LockWait::Wait, {}, [&] { return ++asked > 2; });
    EXPECT_FALSE(attempt.held());
    EXPECT_TRUE(attempt.waited);
    EXPECT_TRUE(attempt.stopped);
    holder.CloseInput();
    EXPECT_EQ(holder.Wait(), 0);
}

TEST(StoreProcesses, TheRunLockIsFreeOnceItsHolderIsKilled) {
    ScratchFolder folder;
    const auto path = folder / "checks.sqlite3";
    {
        // The holder never releases the lock itself, so killing it must free the lock, while the
        // lock file stays on disk: the lock is not the file's mere existence.
        WriterProcess holder({path.string(), "--hold-lock"});
        ASSERT_EQ(holder.ReadLine(), "locked");
        holder.Kill();
        holder.Wait();
    }
    const LockAttempt attempt = RunLock::Acquire(path, LockWait::NoWait);
    EXPECT_TRUE(attempt.held());
    EXPECT_FALSE(attempt.waited);
    EXPECT_TRUE(std::filesystem::exists(RunLockPath(path)));
}

}  // namespace
}  // namespace velmora::tracking
