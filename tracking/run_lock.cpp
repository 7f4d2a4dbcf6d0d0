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

bool TryLock(int fd, int& error) {
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR) {
            error = errno;
            return false;
        }
    }
    return true;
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
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        attempt.error = path.string() + ": " + std::strerror(errno);
        return attempt;
    }
    RunLock lock(fd);
    int error = 0;
    if (TryLock(fd, error)) {
        attempt.lock.emplace(std::move(lock));
        return attempt;
    }
    if (error != EWOULDBLOCK) {
        attempt.error = path.string() + ": " + std::strerror(error);
        return attempt;
    }
    if (wait == LockWait::NoWait) {
        attempt.busy = true;
        return attempt;
    }
    attempt.waited = true;
    if (onWait) {
        onWait();
    }
    if (!stop) {
        while (flock(fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                attempt.error = path.string() + ": " + std::strerror(errno);
                return attempt;
            }
        }
        attempt.lock.emplace(std::move(lock));
        return attempt;
    }
    while (!stop()) {
        if (TryLock(fd, error)) {
            attempt.lock.emplace(std::move(lock));
            return attempt;
        }
        if (error != EWOULDBLOCK) {
            attempt.error = path.string() + ": " + std::strerror(error);
            return attempt;
        }
        std::this_thread::sleep_for(kStopPoll);
    }
    attempt.stopped = true;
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
