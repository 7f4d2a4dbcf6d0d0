/*
 * Runs each check in order through the rank engine, calling the observer before it, on each page
 * and when it is done, and records each outcome in the store and works out its alerts from the
 * check's history. Between checks the run pauses, except before the first and before a keyword
 * walk, which pauses by itself. A stop of Now ends the run without keeping the check under way; a
 * stop of AfterThisPage ends it once the current check is recorded.
 */
#include "checks/tracked_run.h"

#include "ranking/rank_engine.h"
#include "web/random.h"

namespace velmora::checks {
namespace {

// A keyword walk pauses before its first page already.
bool PacesItself(const ranking::RankRequest& request) {
    // Only a keyword-search walk counts; any other check gets the run's own pause before it.
    return request.mode == ranking::RankMode::Walk &&
           request.source == ranking::RankSource::KeywordSearch;
}

}  // namespace

bool TrackedRun::AllAnswered() const {
    // A cut-short run answers false even when every kept result was found, since some checks never
    // ran.
    if (interrupted || stopped) {
        return false;
    }
    for (const TrackedResult& result : results) {
        if (result.outcome.outcome != ranking::Outcome::Found &&
            result.outcome.outcome != ranking::Outcome::NotFound) {
            return false;
        }
    }
    return true;
}

TrackedRun RunTrackedChecks(std::span<const TrackedCheck> checks, CheckStore* store,
                            const ranking::EngineContext& context,
                            const TrackedRunObserver& observer) {
    TrackedRun run;
    // Cleared after the first check, so the first check starts without a pause.
    bool first = true;
    for (const TrackedCheck& check : checks) {
        if (context.Stop() == ranking::StopLevel::Now) {
            run.interrupted = true;
            break;
        }
        if (!first && !PacesItself(check.request) &&
            !context.Pause(web::RandomInRange(ranking::kWalkPauseLow, ranking::kWalkPauseHigh))) {
            run.interrupted = true;
            break;
        }
        first = false;
        if (observer.onStart) {
            observer.onStart(check);
        }
        // The record status and alerts start empty and are filled only below.
        TrackedResult result{check, {}, {}, {}};
        result.outcome =
            ranking::RunRankCheck(check.request, context, [&](const ranking::PageValue& page) {
                if (observer.onPage) {
                    observer.onPage(check, page);
                }
            });
        // A check cut off by the stop has no answer to keep: it is neither
        // recorded nor reported as failed.
        if (context.Stop() == ranking::StopLevel::Now) {
            run.interrupted = true;
            break;
        }
        if (store != nullptr) {
            result.recorded = store->Record(
                tracking::RecordNow(check.request, result.outcome, tracking::FrontEnd::Tracked));
            if (result.recorded.ok()) {
                // Read after the record is written, so the history includes this run's record.
                const auto history =
                    store->Records(tracking::RecordFilter::OfTracked(check.name, true));
                if (history.ok()) {
                    result.alerts = tracking::AlertsOf(check.alerts, history.value);
                }
            }
        } else {
            result.recorded = StoreStatus{tracking::StoreProblem::CannotOpen, "no store"};
        }
        if (observer.onDone) {
            observer.onDone(result);
        }
        run.results.push_back(std::move(result));
        if (context.Stop() == ranking::StopLevel::AfterThisPage) {
            // Stopping during the last of 3 checks leaves 3 results for 3 checks, so stopped stays
            // false: nothing was left unrun.
            run.stopped = run.results.size() < checks.size();
            break;
        }
    }
    return run;
}

}  // namespace velmora::checks
