// Waiting between requests without burning CPU, while the window thread keeps
// handling its events.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "web/cancel.h"

namespace velmora::web {

// The function that handles the calling thread's pending window events. The
// window thread installs one; worker threads have none.
using EventPump = std::function<void()>;

// Installs `pump` for the calling thread until the returned guard is destroyed.
class ScopedEventPump {
  public:
    explicit ScopedEventPump(EventPump pump);
    ~ScopedEventPump();
    ScopedEventPump(const ScopedEventPump&) = delete;
    ScopedEventPump& operator=(const ScopedEventPump&) = delete;

  private:
    EventPump previous_;
};

// Runs the calling thread's event pump once, if it has one.
void PumpEvents();

// Returns after `milliseconds` (at once for 0 or less), or early when `cancel`
// fires. Sleeps in short slices and pumps events between them on a thread that
// has a pump. Returns false when it ended because of the cancel.
bool Pause(int64_t milliseconds, const CancelSource* cancel = nullptr);

}  // namespace velmora::web
