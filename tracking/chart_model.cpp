#include "tracking/chart_model.h"

#include <algorithm>

namespace velmora::tracking {

ChartModel BuildChartModel(std::span<const CheckRecord> history) {
    ChartModel model;
    if (history.empty()) {
        return model;
    }
    model.firstUtc = history.front().time.utcSeconds;
    model.lastUtc = history.back().time.utcSeconds;
    int64_t deepestRank = 0;
    int pageProducts = 0;
    bool inRun = false;
    for (std::size_t i = 0; i < history.size(); ++i) {
        const CheckRecord& record = history[i];
        if (record.outcome == ranking::Outcome::Found && record.overallRank > 0) {
            if (!inRun) {
                model.runs.emplace_back();
                inRun = true;
            }
            model.runs.back().push_back({record.time.utcSeconds, record.overallRank, i});
            deepestRank = std::max(deepestRank, record.overallRank);
            if (record.pageProducts > 0) {
                pageProducts = record.pageProducts;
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
    if (pageProducts > 0) {
        const int64_t pages = (deepestRank + pageProducts - 1) / pageProducts;
        for (int64_t page = 1; page <= pages; ++page) {
            model.pageBoundaries.push_back(page * pageProducts);
        }
        // Half a page past the deepest page leaves room for the markers.
        model.edgeRank = pages * pageProducts + std::max(1, pageProducts / 2);
    } else {
        model.edgeRank = deepestRank + 1;
    }
    return model;
}

}  // namespace velmora::tracking
