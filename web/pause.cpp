/*
 * Waits in slices toward one fixed end time, checking the cancel before each; a cancel source is
 * waited on, else the thread sleeps.
 */
#include "web/pause.h"

#include <chrono>
#include <thread>

namespace velmora::web {

bool Pause(int64_t milliseconds, const CancelSource* cancel) {
    if (milliseconds <= 0) {
        // Even with nothing to wait, a cancel that already fired is reported.
        return !(cancel && cancel->IsCancelled());
    }
    using Clock = std::chrono::steady_clock;
    // A slice that wakes early waits only what remains.
    const auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        if (cancel && cancel->IsCancelled()) {
            return false;
        }
        const auto now = Clock::now();
        if (now >= end) {
            return true;
        }
        // Rounded up, so a wait never wakes a moment early and spins.
        const auto slice = std::chrono::duration_cast<std::chrono::milliseconds>(end - now) +
                           std::chrono::milliseconds(1);
        if (cancel) {
            cancel->WaitFor(slice);
        } else {
            std::this_thread::sleep_for(slice);
        }
    }
}

}  // namespace velmora::web
