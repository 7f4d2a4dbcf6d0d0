/*
 * Cancel sets the flag and runs every registered wakeup while holding the source's mutex, then
 * wakes any thread blocked in WaitFor. CancelWakeup adds and removes its call under that same
 * mutex, keyed by a fresh id, so registering, cancelling and destroying never interleave.
 */
#include "web/cancel.h"

#include <utility>

namespace velmora::web {

void CancelSource::Cancel() {
    {
        std::lock_guard lock(mutex_);
        cancelled_.store(true, std::memory_order_release);
        // Under the lock, so a wakeup being destroyed on another thread waits
        // until its call has finished.
        for (const auto& [id, wake] : wakers_) {
            wake();
        }
    }
    wake_.notify_all();
}

bool CancelSource::WaitFor(std::chrono::milliseconds duration) const {
    std::unique_lock lock(mutex_);
    return wake_.wait_for(lock, duration, [this] { return IsCancelled(); });
}

CancelWakeup::CancelWakeup(const CancelSource* source, std::function<void()> wake)
    : source_(source) {
    if (source_ == nullptr) {
        return;
    }
    std::lock_guard lock(source_->mutex_);
    // The flag is checked under the lock, so a Cancel cannot fall between this check and the
    // registration below.
    if (source_->IsCancelled()) {
        wake();
    }
    id_ = source_->nextWaker_++;
    source_->wakers_.emplace(id_, std::move(wake));
}

CancelWakeup::~CancelWakeup() {
    if (source_ == nullptr) {
        return;
    }
    std::lock_guard lock(source_->mutex_);
    source_->wakers_.erase(id_);
}

}  // namespace velmora::web
