// A shared "stop now" signal that fetches and pauses watch, so closing the
// program can cut off every worker promptly.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

namespace velmora::web {

class CancelSource {
  public:
    void Cancel();
    bool IsCancelled() const { return cancelled_.load(std::memory_order_acquire); }

    // Sleeps up to `duration`; returns true at once when cancelled meanwhile.
    bool WaitFor(std::chrono::milliseconds duration) const;

  private:
    friend class CancelWakeup;

    std::atomic<bool> cancelled_{false};
    mutable std::mutex mutex_;
    mutable std::condition_variable wake_;
    // Waits that sleep somewhere this source cannot notify by itself (a socket
    // poll), each with the call that wakes it.
    mutable std::map<std::uint64_t, std::function<void()>> wakers_;
    mutable std::uint64_t nextWaker_ = 0;
};

// While alive, `wake` is called once when the source is cancelled, or at once
// from the constructor when it already was. It runs on the cancelling thread,
// so it must only nudge the waiting thread (and must not block). Once the
// destructor has returned, `wake` is never called again.
class CancelWakeup {
  public:
    CancelWakeup(const CancelSource* source, std::function<void()> wake);
    ~CancelWakeup();
    CancelWakeup(const CancelWakeup&) = delete;
    CancelWakeup& operator=(const CancelWakeup&) = delete;

  private:
    const CancelSource* source_;
    std::uint64_t id_ = 0;
};

}  // namespace velmora::web
