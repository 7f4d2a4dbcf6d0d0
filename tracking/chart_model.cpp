/*
 * Turns one check's history into chart geometry. BuildChartModel splits found ranks into runs and
 * turns other outcomes into markers. It sizes the rank axis in whole pages from the deepest rank,
 * competitors' included, and adds bands below the pages for markers. It then picks a time span.
 * RankTicks labels the rank axis; TimeTicks labels the time axis, taking the first step of
 * kTimeSteps within the tick limit and working in local seconds so ticks land on local boundaries.
 */
#include "tracking/chart_model.h"

#include <algorithm>
#include <array>

namespace velmora::tracking {
namespace {

constexpr int64_t kMinute = 60;
constexpr int64_t kHour = 3600;
constexpr int64_t kDay = 86400;
constexpr std::size_t kMaxRankTicks = 10;
constexpr std::size_t kMaxSinglePageTicks = 7;
// Labels such as "05-02 18:00" fit seven to the tab's width.
constexpr std::size_t kMaxTimeTicks = 7;
constexpr int64_t kEmptySpan = 7 * 86400;

// Every step divides a day or is whole days, so ticks fall on local midnights,
// hours or minutes.
constexpr std::array<int64_t, 20> kTimeSteps{
    kMinute,   2 * kMinute, 5 * kMinute, 10 * kMinute, 15 * kMinute, 30 * kMinute, kHour,
    2 * kHour, 3 * kHour,   6 * kHour,   12 * kHour,   kDay,         2 * kDay,     7 * kDay,
    14 * kDay, 28 * kDay,   56 * kDay,   91 * kDay,    182 * kDay,   364 * kDay,
};

// Rounds toward negative infinity, unlike /: FloorDiv(-7, 3) is -3, where -7 / 3 is -2, so local
// times before the epoch still floor.
int64_t FloorDiv(int64_t value, int64_t step) {
    const int64_t quotient = value / step;
    return (value % step != 0 && value < 0) ? quotient - 1 : quotient;
}

// Counts the multiples of step within [from, to]. From 50 to 130 with step 60, first is 1 and last
// is 2, giving 2 ticks, at 60 and 120.
std::size_t TickCount(int64_t from, int64_t to, int64_t step) {
    const int64_t first = FloorDiv(from + step - 1, step);
    const int64_t last = FloorDiv(to, step);
    return last < first ? 0 : static_cast<std::size_t>(last - first + 1);
}

// 1, 2, 5, 10, 20, 50, … : the first that leaves at most `maxTicks` ticks
// over `count` places.
int64_t RoundStep(int64_t count, std::size_t maxTicks) {
    // With count 60 and maxTicks 6, the steps 1, 2, 5 and 10 leave 60, 30, 12 and 6 ticks, so the
    // step is 10.
    for (int64_t scale = 1;; scale *= 10) {
        for (int64_t base : {1, 2, 5}) {
            const int64_t step = base * scale;
            if ((count + step - 1) / step <= static_cast<int64_t>(maxTicks)) {
                return step;
            }
        }
    }
}

std::string PageLabel(int64_t page) {
    return "第" + std::to_string(page) + "页";
}

std::vector<ChartTick> RankTicks(int pagesShown, int pageProducts) {
    std::vector<ChartTick> ticks;
    if (pagesShown <= 1) {
        // Within one page the ranks themselves read best: 1, 10, 20, … 60.
        const int64_t step = RoundStep(pageProducts, kMaxSinglePageTicks - 1);
        ticks.push_back({1, "1"});
        for (int64_t rank = step; rank <= pageProducts; rank += step) {
            // Skips a multiple equal to 1, which only step 1 gives, so rank 1 is not labelled
            // twice.
            if (rank > 1) {
                ticks.push_back({static_cast<double>(rank), std::to_string(rank)});
            }
        }
        return ticks;
    }
    const int64_t step = RoundStep(pagesShown, kMaxRankTicks);
    // Ticks mark page starts. Over 15 pages RoundStep gives 2, so at 60 products a page the ticks
    // are pages 1, 3, 5 and so on, at ranks 1, 121, 241 and so on.
    for (int64_t page = 1; page <= pagesShown; page += step) {
        ticks.push_back({static_cast<double>((page - 1) * pageProducts + 1), PageLabel(page)});
    }
    return ticks;
}

}  // namespace

std::vector<ChartTick> TimeTicks(int64_t from, int64_t to, int32_t utcOffsetSeconds,
                                 std::size_t maxTicks) {
    std::vector<ChartTick> ticks;
    // An inverted span, or no ticks allowed, gives no ticks.
    if (to < from || maxTicks == 0) {
        return ticks;
    }
    // In local seconds, plain multiples of a step fall on local midnights and hours; each tick is
    // shifted back to UTC when stored.
    const int64_t localFrom = from + utcOffsetSeconds;
    const int64_t localTo = to + utcOffsetSeconds;
    int64_t step = 0;
    for (int64_t candidate : kTimeSteps) {
        if (TickCount(localFrom, localTo, candidate) <= maxTicks) {
            step = candidate;
            break;
        }
    }
    // No step in the table fits. With maxTicks 7, a span of 3000 days gives years = 3000 / (364 ×
    // 7) + 1 = 2, a step of 728 days.
    if (step == 0) {
        // Decades of checks: whole multiples of the longest step.
        const int64_t years =
            (localTo - localFrom) / (kTimeSteps.back() * static_cast<int64_t>(maxTicks)) + 1;
        step = years * kTimeSteps.back();
    }
    const auto local = [utcOffsetSeconds](int64_t localSeconds) {
        return IsoLocal(
            {localSeconds - utcOffsetSeconds, utcOffsetSeconds});  // 2024-05-01T09:02:03+08:00
    };
    // The labels cut the ISO text: characters 0–3 are the year, 5–9 the month and day, and 11–15
    // the hour and minute.
    const std::string firstDay = local(localFrom).substr(0, 10);
    const std::string lastDay = local(localTo).substr(0, 10);
    for (int64_t tick = FloorDiv(localFrom + step - 1, step) * step; tick <= localTo;
         tick += step) {
        const std::string text = local(tick);
        std::string label;
        if (step >= kDay) {
            // Month and day; with the year too once the span crosses a new year.
            label = firstDay.substr(0, 4) == lastDay.substr(0, 4) ? text.substr(5, 5)
                                                                  : text.substr(0, 10);
        } else if (firstDay == lastDay) {
            label = text.substr(11, 5);
        } else {
            // Hours over several days: the same hour comes round, the date tells them apart.
            label = text.substr(5, 5) + " " + text.substr(11, 5);
        }
        ticks.push_back({static_cast<double>(tick - utcOffsetSeconds), std::move(label)});
    }
    return ticks;
}

ChartModel BuildChartModel(std::span<const CheckRecord> history, const CheckTime& now,
                           std::span<const CompetitorHistory> competitors) {
    ChartModel model;
    // Competitors' ranks count toward the deepest rank, so their lines fit within the pages shown.
    int64_t deepestRank = 0;
    for (const CompetitorHistory& competitor : competitors) {
        if (competitor.points.empty()) {
            continue;
        }
        CompetitorLine& line = model.competitors.emplace_back();
        line.sku = competitor.sku;
        for (std::size_t i = 0; i < competitor.points.size(); ++i) {
            const CompetitorPoint& point = competitor.points[i];
            line.points.push_back({point.time.utcSeconds, point.rank, i});
            deepestRank = std::max(deepestRank, point.rank);
        }
    }
    bool inRun = false;
    for (std::size_t i = 0; i < history.size(); ++i) {
        const CheckRecord& record = history[i];
        // A Found record with a rank of 0 or less is not plotted and breaks the run, through the
        // Found case below.
        if (record.outcome == ranking::Outcome::Found && record.overallRank > 0) {
            if (!inRun) {
                model.runs.emplace_back();
                inRun = true;
            }
            model.runs.back().push_back({record.time.utcSeconds, record.overallRank, i});
            deepestRank = std::max(deepestRank, record.overallRank);
            // Records are walked oldest first, so the last found record with a positive page size
            // sets pageProducts.
            if (record.pageProducts > 0) {
                model.pageProducts = record.pageProducts;
            }
            continue;
        }
        inRun = false;
        switch (record.outcome) {
            case ranking::Outcome::NotFound:
                model.markers.push_back({record.time.utcSeconds, MarkerKind::NotFound, i});
                break;
            case ranking::Outcome::Stopped:
                model.markers.push_back({record.time.utcSeconds, MarkerKind::Stopped, i});
                break;
            case ranking::Outcome::Failed:
                model.markers.push_back({record.time.utcSeconds, MarkerKind::Failed, i});
                break;
            case ranking::Outcome::Found:
                // A found record without a rank (an unreadable imported line)
                // ends the run but is not drawn.
                break;
        }
    }

    // Pages rounded up for the deepest rank: rank 125 at 60 a page needs (125 + 59) / 60 = 3
    // pages. With nothing found, one page is shown.
    model.pagesShown = static_cast<int>(
        std::max<int64_t>(1, (deepestRank + model.pageProducts - 1) / model.pageProducts));
    const double lastRank = static_cast<double>(model.pagesShown) * model.pageProducts;
    // The bands are spaced by a share of the pages' height, so they read
    // alike whether one page or fifty are shown.
    const double gap = std::max(1.0, lastRank / 8);
    model.rankTicks = RankTicks(model.pagesShown, model.pageProducts);
    const auto has = [&model](auto predicate) {
        return std::any_of(model.markers.begin(), model.markers.end(), predicate);
    };
    // Bands stack below the last page, one gap apart. For 3 pages of 60, lastRank is 180 and gap
    // 22.5, so 未上榜 sits at 202.5 and 检查失败 at 225 when both kinds are present.
    double bottom = lastRank;
    if (has([](const ChartMarker& m) { return m.kind == MarkerKind::NotFound; })) {
        bottom += gap;
        model.notFoundRank = bottom;
        model.rankTicks.push_back({bottom, "未上榜"});
    }
    if (has([](const ChartMarker& m) { return m.kind != MarkerKind::NotFound; })) {
        bottom += gap;
        model.failedRank = bottom;
        model.rankTicks.push_back({bottom, "检查失败"});
    }
    // A quarter gap above rank 1 and half a gap below the lowest band keep points and markers off
    // the axis edges.
    model.rankAxisTop = 1 - gap / 4;
    model.rankAxisBottom = bottom + gap / 2;

    if (history.empty()) {
        // With no records, the week before `now` is shown in now's own UTC offset.
        model.timeAxisFrom = now.utcSeconds - kEmptySpan;
        model.timeAxisTo = now.utcSeconds;
        model.timeTicks =
            TimeTicks(model.timeAxisFrom, model.timeAxisTo, now.utcOffsetSeconds, kMaxTimeTicks);
        return model;
    }
    model.firstUtc = history.front().time.utcSeconds;
    model.lastUtc = history.back().time.utcSeconds;
    const int64_t span = model.lastUtc - model.firstUtc;
    if (span < kHour) {
        // A lone check, or a few within minutes: an hour around them.
        const int64_t middle = model.firstUtc + span / 2;
        model.timeAxisFrom = middle - kHour / 2;
        model.timeAxisTo = middle + kHour / 2;
    } else {
        // A thirtieth of the span is added on each side, so checks spread over 30 days get one
        // day's margin either way.
        model.timeAxisFrom = model.firstUtc - span / 30;
        model.timeAxisTo = model.lastUtc + span / 30;
    }
    // The latest check's UTC offset sets the local time of every tick, including ticks for older
    // checks.
    model.timeTicks = TimeTicks(model.timeAxisFrom, model.timeAxisTo,
                                history.back().time.utcOffsetSeconds, kMaxTimeTicks);
    return model;
}

}  // namespace velmora::tracking
