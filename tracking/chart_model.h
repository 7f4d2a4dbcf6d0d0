// What the rank chart draws for one tracked check, worked out without a
// toolkit: a line per unbroken run of found checks, markers along the edge for
// checks that found no rank, and where the pages end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tracking/check_record.h"

namespace velmora::tracking {

struct ChartPoint {
    int64_t utcSeconds = 0;
    int64_t overallRank = 0;
    std::size_t record = 0;  // index into the history the model was built from

    friend bool operator==(const ChartPoint&, const ChartPoint&) = default;
};

// A check that gave no rank. Never drawn as a rank: it sits on the edge.
enum class MarkerKind { NotFound, Stopped, Failed };

struct ChartMarker {
    int64_t utcSeconds = 0;
    MarkerKind kind = MarkerKind::NotFound;
    std::size_t record = 0;

    friend bool operator==(const ChartMarker&, const ChartMarker&) = default;
};

struct ChartModel {
    // One line each; a check that did not find the product ends a run.
    std::vector<std::vector<ChartPoint>> runs;
    std::vector<ChartMarker> markers;
    // Ranks where a page ends: multiples of the latest found record's page
    // product count, up to the deepest page a found rank lies on.
    std::vector<int64_t> pageBoundaries;
    // The rank axis runs from 1 (top) to this; markers sit on it.
    int64_t edgeRank = 1;
    int64_t firstUtc = 0;
    int64_t lastUtc = 0;
};

// The model for `history`, in the order checked.
ChartModel BuildChartModel(std::span<const CheckRecord> history);

}  // namespace velmora::tracking
