// What the rank chart draws for one tracked check, worked out without a
// toolkit: a line per unbroken run of found checks on a rank axis marked by
// page, the checks that gave no rank in labelled bands below the last page,
// and time ticks whose labels never repeat.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tracking/check_record.h"
#include "tracking/check_store.h"

namespace velmora::tracking {

struct ChartPoint {
    int64_t utcSeconds = 0;
    int64_t overallRank = 0;
    std::size_t record = 0;  // index into the history the model was built from

    friend bool operator==(const ChartPoint&, const ChartPoint&) = default;
};

// A check that gave no rank. Never drawn as a rank: it sits in a band of its
// own below the pages.
enum class MarkerKind { NotFound, Stopped, Failed };

struct ChartMarker {
    int64_t utcSeconds = 0;
    MarkerKind kind = MarkerKind::NotFound;
    std::size_t record = 0;

    friend bool operator==(const ChartMarker&, const ChartMarker&) = default;
};

// A labelled place on an axis: a rank, or UTC seconds on the time axis.
struct ChartTick {
    double value = 0;
    std::string label;

    friend bool operator==(const ChartTick&, const ChartTick&) = default;
};

// A competitor the seller charts beside the own product: a point at each
// check that listed it; `record` indexes the history's points.
struct CompetitorLine {
    std::string sku;
    std::vector<ChartPoint> points;
};

// Products a page when no found check tells: the marketplace's search page.
inline constexpr int kDefaultPageProducts = 60;

struct ChartModel {
    // One line each; a check that did not find the product ends a run.
    std::vector<std::vector<ChartPoint>> runs;
    std::vector<ChartMarker> markers;
    std::vector<CompetitorLine> competitors;  // those with a point, in the order given

    // The rank axis, rank 1 at the top. Pages above, as many as the deepest
    // found rank needs (at least one), of the latest found check's products
    // a page; then a band for checks that did not find the product (未上榜)
    // and one for checks that failed or were stopped (检查失败), each only when
    // such a check is drawn.
    int pageProducts = kDefaultPageProducts;
    int pagesShown = 1;
    double notFoundRank = 0;  // where the 未上榜 markers sit; 0: no band
    double failedRank = 0;    // where the 检查失败 and stopped markers sit; 0: no band
    double rankAxisTop = 0;
    double rankAxisBottom = 0;
    // Page starts (第1页, 第2页, …), or ranks when a single page is shown,
    // then the bands' labels; from the top down.
    std::vector<ChartTick> rankTicks;

    // The time axis in UTC seconds: the checks' span with a margin, at least
    // an hour. The ticks fall on whole local minutes, hours or days (in the
    // latest check's UTC offset) and no two labels are alike.
    int64_t firstUtc = 0;  // the first and last check
    int64_t lastUtc = 0;
    int64_t timeAxisFrom = 0;
    int64_t timeAxisTo = 0;
    std::vector<ChartTick> timeTicks;
};

// The model for `history`, in the order checked. Without a record the axes
// show one page and the week up to `now`, so an empty chart reads as a
// calendar.
// Competitors' ranks count for the pages shown, as their lines must fit.
ChartModel BuildChartModel(std::span<const CheckRecord> history, const CheckTime& now = Now(),
                           std::span<const CompetitorHistory> competitors = {});

// Where a marker of `kind` sits on the rank axis of `model`.
inline double MarkerRank(const ChartModel& model, MarkerKind kind) {
    return kind == MarkerKind::NotFound ? model.notFoundRank : model.failedRank;
}

// Labelled ticks for the time span [from, to] (UTC seconds) in local time
// (UTC + offset): at most `maxTicks`, on whole local steps, labels unique.
std::vector<ChartTick> TimeTicks(int64_t from, int64_t to, int32_t utcOffsetSeconds,
                                 std::size_t maxTicks);

}  // namespace velmora::tracking
