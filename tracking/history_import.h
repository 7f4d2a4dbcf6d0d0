// Reading the window's text history lines back into records, so the ranks a
// seller noted by hand before the store existed join the chart. The lines are
// only read; the history box never changes.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "tracking/check_record.h"

namespace velmora::tracking {

// The UTC offset in effect at a local wall-clock time (seconds since the
// epoch as if local time were UTC). Tests pass a fixed one.
using LocalOffset = std::function<int32_t(int64_t localSeconds)>;

// This machine's time zone.
int32_t MachineOffsetAt(int64_t localSeconds);

struct HistoryImport {
    std::vector<CheckRecord> records;  // found records, front end History
    int unreadLines = 0;               // non-blank lines that are not history lines
};

// Every history line of `text` (the history box's whole text). A line needs
// its time, choices, page, a position and rank of at least 1 to be read.
HistoryImport ReadHistoryLines(std::string_view text,
                               const LocalOffset& offsetAt = MachineOffsetAt);

}  // namespace velmora::tracking
