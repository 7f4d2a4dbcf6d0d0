// Waiting between requests without burning CPU. Pauses run on worker threads
// only; the window thread never waits.
#pragma once

#include <cstdint>

#include "web/cancel.h"

namespace velmora::web {

// Returns after `milliseconds` (at once for 0 or less), or early when `cancel`
// fires. Returns false when it ended because of the cancel.
bool Pause(int64_t milliseconds, const CancelSource* cancel = nullptr);

}  // namespace velmora::web
