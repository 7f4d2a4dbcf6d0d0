// A shared "stop now" signal that fetches and pauses watch, so closing the
// program can cut off every worker promptly.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace velmora::web {

class CancelSource {
  public:
    void Cancel();
    bool IsCancelled() const { return cancelled_.load(std::memory_order_acquire); }

    // Sleeps up to `duration`; returns true at once when cancelled meanwhile.
    bool WaitFor(std::chrono::milliseconds duration) const;

  private:
    std::atomic<bool> cancelled_{false};
    mutable std::mutex mutex_;
    mutable std::condition_variable wake_;
};

}  // namespace velmora::web
