// Work handed from a worker to a QObject on the window thread. The owner
// forgets the mailbox before the receiver goes: from then on nothing is
// delivered, including actions already queued.
#pragma once

#include <QMetaObject>
#include <QObject>

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace velmora::app {

class WindowMailbox : public std::enable_shared_from_this<WindowMailbox> {
  public:
    explicit WindowMailbox(QObject* receiver) : receiver_(receiver) {}

    // Carries `action` to the receiver's thread; dropped once forgotten.
    void Post(std::function<void()> action) {
        std::lock_guard lock(mutex_);
        if (receiver_ == nullptr) {
            return;
        }
        // Checked again on arrival: the mailbox may have been forgotten while
        // the action waited in the queue.
        QMetaObject::invokeMethod(
            receiver_,
            [self = shared_from_this(), action = std::move(action)] {
                if (!self->Forgotten()) {
                    action();
                }
            },
            Qt::QueuedConnection);
    }

    void Forget() {
        std::lock_guard lock(mutex_);
        receiver_ = nullptr;
    }

  private:
    bool Forgotten() {
        std::lock_guard lock(mutex_);
        return receiver_ == nullptr;
    }

    std::mutex mutex_;
    QObject* receiver_;
};

}  // namespace velmora::app
