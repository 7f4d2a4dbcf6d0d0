/*
 * Runs every tracked check through checks::RunTrackedChecksLocked. The caller's waiting and
 * started callbacks pass straight through. The begun and completed callbacks are wrapped to tally
 * a RunSummary. The run's end is then mapped onto RunEnd, and the summary goes to ended.
 */
#include "app/tracking_tab/all_checks_run.h"

#include <vector>

#include "checks/locked_run.h"

namespace velmora::app {

void RunAllTrackedChecks(const std::filesystem::path& storePath,
                         const ranking::EngineContext& engine, const std::function<bool()>& giveUp,
                         const RunCallbacks& callbacks) {
    RunSummary summary;
    checks::LockedRunRequest request;
    request.store = storePath;
    request.giveUp = giveUp;
    checks::LockedRunEvents events;
    events.waiting = callbacks.waiting;
    // The total comes from the list the locked run actually begins with, not from the store read
    // here.
    events.begun = [&](const std::vector<tracking::TrackedCheck>& checks) {
        summary.total = static_cast<int>(checks.size());
        if (callbacks.begun) {
            callbacks.begun(summary.total);
        }
    };
    events.started = callbacks.started;
    // done is taken from the run's own count; notKept counts results whose record could not be
    // stored.
    events.completed = [&](const checks::TrackedResult& result, int done) {
        summary.done = done;
        if (!result.recorded.ok()) {
            ++summary.notKept;
        }
        if (callbacks.completed) {
            callbacks.completed(result, done);
        }
    };
    const checks::LockedRunReport report = checks::RunTrackedChecksLocked(request, engine, events);
    summary.detail = report.detail;
    switch (report.end) {
        case checks::LockedRunEnd::Finished:
            summary.end = RunEnd::Finished;
            break;
        case checks::LockedRunEnd::Stopped:
            summary.end = RunEnd::Stopped;
            break;
        case checks::LockedRunEnd::Interrupted:
            summary.end = RunEnd::Interrupted;
            break;
        // Several locked-run ends collapse into one RunEnd: an unknown name reports as no checks,
        // and a busy lock as no lock.
        case checks::LockedRunEnd::NoChecks:
        case checks::LockedRunEnd::UnknownName:
            summary.end = RunEnd::NoChecks;
            break;
        case checks::LockedRunEnd::NoStore:
            summary.end = RunEnd::NoStore;
            break;
        case checks::LockedRunEnd::Busy:
        case checks::LockedRunEnd::NoLock:
            summary.end = RunEnd::NoLock;
            break;
    }
    // ended fires for every end, including a missing store or lock, in which case total and done
    // keep their initial values.
    if (callbacks.ended) {
        callbacks.ended(summary);
    }
}

}  // namespace velmora::app
