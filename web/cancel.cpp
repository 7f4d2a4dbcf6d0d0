#include "web/cancel.h"

namespace velmora::web {

void CancelSource::Cancel() {
    {
        std::lock_guard lock(mutex_);
        cancelled_.store(true, std::memory_order_release);
    }
    wake_.notify_all();
}

bool CancelSource::WaitFor(std::chrono::milliseconds duration) const {
    std::unique_lock lock(mutex_);
    return wake_.wait_for(lock, duration, [this] { return IsCancelled(); });
}

}  // namespace velmora::web
