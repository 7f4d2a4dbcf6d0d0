// The lock beside the store that keeps two tracked runs (the window's and a
// scheduled velmora-check's) from interleaving their pacing on the
// marketplace. An advisory file lock: the system drops it when the process
// ends, however it ends.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace velmora::tracking {

// "checks.sqlite3" → "checks.sqlite3.run-lock", in the same folder.
std::filesystem::path RunLockPath(const std::filesystem::path& storePath);

enum class LockWait { Wait, NoWait };

struct LockAttempt;

class RunLock {
  public:
    // Takes the lock for the store at `storePath`. With LockWait::Wait and the
    // lock held elsewhere, `onWait` is called once before waiting (to say so),
    // and `stop`, when given, is asked about ten times a second whether to give up.
    static LockAttempt Acquire(const std::filesystem::path& storePath, LockWait wait,
                               const std::function<void()>& onWait = {},
                               const std::function<bool()>& stop = {});

    RunLock(RunLock&& other) noexcept;
    RunLock& operator=(RunLock&& other) noexcept;
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;
    ~RunLock();

  private:
    explicit RunLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

struct LockAttempt {
    std::optional<RunLock> lock;  // held while this lives
    bool waited = false;          // another run held the lock first
    bool busy = false;            // NoWait, and another run holds it
    bool stopped = false;         // the wait was given up on `stop`
    std::string error;            // the lock file could not be opened

    bool held() const { return lock.has_value(); }
};

}  // namespace velmora::tracking
