#include "app/tracking_tab/all_checks_run.h"

#include <utility>
#include <vector>

#include "tracking/check_store.h"
#include "tracking/run_lock.h"

namespace velmora::app {
namespace {

void Call(const std::function<void()>& callback) {
    if (callback) {
        callback();
    }
}

}  // namespace

void RunAllTrackedChecks(const std::filesystem::path& storePath,
                         const ranking::EngineContext& engine, const std::function<bool()>& giveUp,
                         const RunCallbacks& callbacks) {
    RunSummary summary;
    auto end = [&](RunEnd how) {
        summary.end = how;
        if (callbacks.ended) {
            callbacks.ended(summary);
        }
    };
    if (storePath.empty()) {
        summary.detail = "no data folder";
        return end(RunEnd::NoStore);
    }
    // One connection per thread: the window's own stays on the window thread.
    tracking::OpenedStore opened = tracking::CheckStore::Open(storePath);
    if (!opened.store) {
        summary.detail = opened.status.detail;
        return end(RunEnd::NoStore);
    }
    auto read = [&](std::vector<tracking::TrackedCheck>& checks) {
        auto listed = opened.store->TrackedChecks();
        if (!listed.ok()) {
            summary.detail = listed.status.detail;
            return false;
        }
        checks = std::move(listed.value);
        return true;
    };
    std::vector<tracking::TrackedCheck> checks;
    if (!read(checks)) {
        return end(RunEnd::NoStore);
    }
    if (checks.empty()) {
        return end(RunEnd::NoChecks);
    }

    tracking::LockAttempt lock = tracking::RunLock::Acquire(
        storePath, tracking::LockWait::Wait, [&] { Call(callbacks.waiting); }, giveUp);
    if (lock.stopped) {
        return end(RunEnd::Interrupted);
    }
    if (!lock.held()) {
        summary.detail = lock.error;
        return end(RunEnd::NoLock);
    }
    // The other run may have changed the list while we waited.
    if (lock.waited && (!read(checks) || checks.empty())) {
        return end(checks.empty() && summary.detail.empty() ? RunEnd::NoChecks : RunEnd::NoStore);
    }

    summary.total = static_cast<int>(checks.size());
    if (callbacks.begun) {
        callbacks.begun(summary.total);
    }
    int index = 0;
    tracking::TrackedRunObserver observer;
    observer.onStart = [&](const tracking::TrackedCheck& check) {
        if (callbacks.started) {
            callbacks.started(check, index);
        }
        ++index;
    };
    observer.onDone = [&](const tracking::TrackedResult& result) {
        ++summary.done;
        if (!result.recorded.ok()) {
            ++summary.notKept;
        }
        if (callbacks.completed) {
            callbacks.completed(result, summary.done);
        }
    };
    const tracking::TrackedRun run =
        tracking::RunTrackedChecks(checks, opened.store.get(), engine, observer);
    if (run.interrupted) {
        return end(RunEnd::Interrupted);
    }
    // A stop during the last check ends nothing early, but that check was stopped.
    const bool stopped = run.stopped || engine.Stop() == ranking::StopLevel::AfterThisPage;
    end(stopped ? RunEnd::Stopped : RunEnd::Finished);
}

}  // namespace velmora::app
