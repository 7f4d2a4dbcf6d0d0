#include "web/pause.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

namespace velmora::web {
namespace {

thread_local EventPump tPump;

// Short enough that the window stays fluid while a pause runs on its thread.
constexpr auto kPumpSlice = std::chrono::milliseconds(5);

}  // namespace

ScopedEventPump::ScopedEventPump(EventPump pump)
    : previous_(std::exchange(tPump, std::move(pump))) {}

ScopedEventPump::~ScopedEventPump() {
    tPump = std::move(previous_);
}

void PumpEvents() {
    if (tPump) {
        tPump();
    }
}

bool Pause(int64_t milliseconds, const CancelSource* cancel) {
    if (milliseconds <= 0) {
        return !(cancel && cancel->IsCancelled());
    }
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        if (cancel && cancel->IsCancelled()) {
            return false;
        }
        const auto now = Clock::now();
        if (now >= end) {
            return true;
        }
        auto slice = std::chrono::duration_cast<std::chrono::milliseconds>(end - now) +
                     std::chrono::milliseconds(1);
        if (tPump) {
            tPump();
            slice = std::min<std::chrono::milliseconds>(slice, kPumpSlice);
        }
        if (cancel) {
            cancel->WaitFor(slice);
        } else {
            std::this_thread::sleep_for(slice);
        }
    }
}

}  // namespace velmora::web
