#include "tracking/run_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

namespace velmora::tracking {
namespace {

constexpr auto kStopPoll = std::chrono::milliseconds(100);

enum class Try { Taken, Busy, Failed };

// One flock; a blocking one returns only once the lock is ours or fails.
Try TryOnce(int fd, bool block, int& error) {
    while (flock(fd, LOCK_EX | (block ? 0 : LOCK_NB)) != 0) {
        if (errno != EINTR) {
            error = errno;
            return error == EWOULDBLOCK ? Try::Busy : Try::Failed;
        }
    }
    return Try::Taken;
}

// The descriptor to lock. Where the lock file cannot be made or written (a
// store on a read-only file system, or in a folder we may only read), an
// existing lock file is locked through a read-only descriptor, and failing
// that the store's folder: a run over a store that can only be read still
// keeps its pacing apart from another's. `error` is the first failure.
int OpenForLocking(const std::filesystem::path& path, int& error) {
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        return fd;
    }
    error = errno;
    if (error != EROFS && error != EACCES && error != EPERM) {
        return -1;
    }
    fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        return fd;
    }
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    return open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

}  // namespace

std::filesystem::path RunLockPath(const std::filesystem::path& storePath) {
    std::filesystem::path path = storePath;
    path += ".run-lock";
    return path;
}

LockAttempt RunLock::Acquire(const std::filesystem::path& storePath, LockWait wait,
                             const std::function<void()>& onWait,
                             const std::function<bool()>& stop) {
    LockAttempt attempt;
    const std::filesystem::path path = RunLockPath(storePath);
    int error = 0;
    const int fd = OpenForLocking(path, error);
    if (fd < 0) {
        attempt.error = path.string() + ": " + std::strerror(error);
        return attempt;
    }
    RunLock lock(fd);
    Try result = TryOnce(fd, false, error);
    if (result == Try::Busy) {
        if (wait == LockWait::NoWait) {
            attempt.busy = true;
            return attempt;
        }
        attempt.waited = true;
        if (onWait) {
            onWait();
        }
        if (!stop) {
            result = TryOnce(fd, true, error);
        }
        // A stop question can only be asked between tries.
        while (stop && result == Try::Busy && !stop()) {
            std::this_thread::sleep_for(kStopPoll);
            result = TryOnce(fd, false, error);
        }
    }
    if (result == Try::Busy) {
        attempt.stopped = true;
    } else if (result == Try::Failed) {
        attempt.error = path.string() + ": " + std::strerror(error);
    } else {
        attempt.lock.emplace(std::move(lock));
    }
    return attempt;
}

RunLock::RunLock(RunLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

RunLock& RunLock::operator=(RunLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

// Closing the descriptor releases the lock.
RunLock::~RunLock() {
    if (fd_ >= 0) {
        close(fd_);
    }
}

}  // namespace velmora::tracking
