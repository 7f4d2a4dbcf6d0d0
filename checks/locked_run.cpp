/*
 * Runs the tracked checks of a store while holding the store's run lock, and reports progress
 * through optional callbacks. It opens its own connection to the store and selects the checks by
 * name. It then takes the run lock, waiting if asked and calling a callback while it waits, and
 * selects again if it did wait. RunTrackedChecks then runs the checks with an observer that
 * forwards start, page and done events with running counts. Every exit goes through the `end`
 * lambda, which records how and why the run ended and moves the report out.
 */
#include "checks/locked_run.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "tracking/check_store.h"

namespace velmora::checks {
namespace {

// The tracked checks to run: all of them, or those named, in the order named.
std::optional<std::vector<tracking::TrackedCheck>> SelectChecks(
    const std::vector<tracking::TrackedCheck>& all, const std::vector<std::string>& names,
    std::string& unknown) {
    // An empty name list means every tracked check, in the store's order.
    if (names.empty()) {
        return all;
    }
    std::vector<tracking::TrackedCheck> chosen;
    // Names keep their given order and their repeats, so naming a check twice runs it twice; the
    // first unknown name stops the selection and is handed back.
    for (const std::string& name : names) {
        const auto found = std::find_if(all.begin(), all.end(),
                                        [&](const auto& check) { return check.name == name; });
        if (found == all.end()) {
            unknown = name;
            return std::nullopt;
        }
        chosen.push_back(*found);
    }
    return chosen;
}

}  // namespace

bool LockedRunReport::AllAnswered() const {
    // Only a finished run is judged by its results; NoChecks counts as answered, with nothing to
    // answer, and every other end does not.
    if (end != LockedRunEnd::Finished) {
        return end == LockedRunEnd::NoChecks;
    }
    // Any outcome other than Found or NotFound makes this false; a finished run with no results
    // gives true.
    return std::all_of(results.begin(), results.end(), [](const TrackedResult& result) {
        return result.outcome.outcome == ranking::Outcome::Found ||
               result.outcome.outcome == ranking::Outcome::NotFound;
    });
}

LockedRunReport RunTrackedChecksLocked(const LockedRunRequest& request,
                                       const ranking::EngineContext& context,
                                       const LockedRunEvents& events) {
    LockedRunReport report;
    // `end` moves the report out, so it is the last use of `report` on every path; detail is empty
    // unless given.
    auto end = [&report](LockedRunEnd how, std::string detail = {}) {
        report.end = how;
        report.detail = std::move(detail);
        return std::move(report);
    };
    if (request.store.empty()) {
        return end(LockedRunEnd::NoStore, "no data folder");
    }
    // One connection per thread: the window's own stays on the window thread.
    tracking::OpenedStore opened = tracking::CheckStore::Open(request.store);
    if (!opened.store) {
        return end(LockedRunEnd::NoStore, opened.status.detail);
    }
    // A store that opened with a status other than ok is passed to readOnly, and the run goes on
    // with it.
    if (!opened.status.ok() && events.readOnly) {
        events.readOnly(opened.status);
    }
    // The names are checked before waiting, so a mistyped one is told at once;
    // the list is read again once the lock is held, as the other run may
    // have changed it.
    std::vector<tracking::TrackedCheck> checks;
    // Fills `checks` and returns a finished report for NoStore, UnknownName or NoChecks, or
    // nothing when the run should go on.
    auto select = [&]() -> std::optional<LockedRunReport> {
        auto all = opened.store->TrackedChecks();
        if (!all.ok()) {
            return end(LockedRunEnd::NoStore, all.status.detail);
        }
        std::string unknown;
        auto selected = SelectChecks(all.value, request.names, unknown);
        if (!selected) {
            return end(LockedRunEnd::UnknownName, unknown);
        }
        checks = std::move(*selected);
        if (checks.empty()) {
            return end(LockedRunEnd::NoChecks);
        }
        return std::nullopt;
    };
    if (auto ended = select()) {
        return std::move(*ended);
    }
    tracking::LockAttempt lock = tracking::RunLock::Acquire(
        request.store, request.wait,
        [&] {
            if (events.waiting) {
                events.waiting();
            }
        },
        request.giveUp);
    // A stopped wait is reported as Interrupted before a busy lock is considered; a lock that is
    // neither stopped, busy nor held gives NoLock with the lock's error.
    if (lock.stopped) {
        return end(LockedRunEnd::Interrupted);
    }
    if (lock.busy) {
        return end(LockedRunEnd::Busy);
    }
    if (!lock.held()) {
        return end(LockedRunEnd::NoLock, lock.error);
    }
    // Only a wait lets another run change the list, so without one the first selection stands.
    if (lock.waited) {
        if (auto ended = select()) {
            return std::move(*ended);
        }
    }

    // The total is the count of the selection made last, the one taken under the lock.
    report.total = static_cast<int>(checks.size());
    if (events.begun) {
        events.begun(checks);
    }
    // `index` counts starts from 0, so the first check started is given 0; `done` counts
    // completions from 1, so the first completed is given 1.
    int index = 0;
    int done = 0;
    TrackedRunObserver observer;
    observer.onStart = [&](const tracking::TrackedCheck& check) {
        if (events.started) {
            events.started(check, index);
        }
        ++index;
    };
    observer.onPage = [&](const tracking::TrackedCheck& check, const ranking::PageValue& page) {
        if (events.page) {
            events.page(check, page);
        }
    };
    observer.onDone = [&](const TrackedResult& result) {
        ++done;
        if (events.completed) {
            events.completed(result, done);
        }
    };
    TrackedRun run = RunTrackedChecks(checks, opened.store.get(), context, observer);
    // Results are moved in before the interrupt test, so an interrupted report still carries the
    // checks that completed.
    report.results = std::move(run.results);
    if (run.interrupted) {
        return end(LockedRunEnd::Interrupted);
    }
    // A stop during the last check ends nothing early, but that check was stopped.
    const bool stopped = run.stopped || context.Stop() == ranking::StopLevel::AfterThisPage;
    return end(stopped ? LockedRunEnd::Stopped : LockedRunEnd::Finished);
}

}  // namespace velmora::checks
