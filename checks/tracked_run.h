// A run of tracked checks: one after another through the engine, paced as a
// person browsing, each recorded as it completes. The caller holds the run
// lock; the window's tracking tab and velmora-check tracked both run this.
#pragma once

#include <functional>
#include <span>
#include <vector>

#include "ranking/engine_context.h"
#include "ranking/page_value.h"
#include "tracking/alerts.h"
#include "tracking/check_store.h"

namespace velmora::checks {

using tracking::CheckStore;
using tracking::StoreStatus;
using tracking::TrackedCheck;

struct TrackedResult {
    TrackedCheck check;
    ranking::RankOutcome outcome;
    StoreStatus recorded;  // why the record was not kept; ok when it was
    // What this check's record set off under the check's alert settings;
    // none when it was not kept (its history cannot be read without it).
    std::vector<tracking::Alert> alerts;
};

struct TrackedRunObserver {
    // Before a check starts (after the pause that precedes it).
    std::function<void(const TrackedCheck&)> onStart;
    std::function<void(const TrackedCheck&, const ranking::PageValue&)> onPage;
    // After a check has completed and its record was written or refused.
    std::function<void(const TrackedResult&)> onDone;
};

struct TrackedRun {
    std::vector<TrackedResult> results;  // the checks that completed, in run order
    // The context's stop said Now: the check under way, if any, is left out
    // (it did not complete) and the checks after it did not run.
    bool interrupted = false;
    // The stop said AfterThisPage: the run ended after the check under way,
    // which completed and was recorded (a walk as stopped).
    bool stopped = false;

    // Every check ran to an answer, found or not found.
    bool AllAnswered() const;
};

// Runs `checks` in order and records each through `store` (front end
// Tracked); a null store or a refused record never ends the run. Between two
// checks the run pauses as a walk does before a page, unless the next check
// pauses by itself.
TrackedRun RunTrackedChecks(std::span<const TrackedCheck> checks, CheckStore* store,
                            const ranking::EngineContext& context,
                            const TrackedRunObserver& observer = {});

}  // namespace velmora::checks
