// Running the tracked checks as the one run at a time: the store opened on
// the calling thread's own connection, the checks chosen, the run lock taken
// (waiting for another run, or not), the list read again when the other run
// may have changed it, then every check run and recorded. The window's
// "全部检查" and velmora-check tracked both go this way; each says what
// happened in its own words.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "checks/tracked_run.h"
#include "ranking/engine_context.h"
#include "tracking/run_lock.h"

namespace velmora::checks {

struct LockedRunRequest {
    std::filesystem::path store;
    std::vector<std::string> names;  // in the order to run; none: every tracked check
    tracking::LockWait wait = tracking::LockWait::Wait;
    // Asked while waiting for the lock: true gives up (the run is Interrupted).
    std::function<bool()> giveUp;
};

enum class LockedRunEnd {
    Finished,     // every chosen check ran (found, not found or failed)
    Stopped,      // the seller's stop: the check under way finished, the rest did not run
    Interrupted,  // closing or Ctrl-C, also while waiting for the lock
    NoChecks,     // nothing is tracked
    UnknownName,  // a name that no tracked check has (in `detail`)
    NoStore,      // the store cannot be opened or its checks read (why in `detail`)
    Busy,         // another run holds the lock and the request does not wait
    NoLock,       // the lock cannot be taken (why in `detail`)
};

struct LockedRunEvents {
    // The store opened but can only be read: the checks run, their records are refused.
    std::function<void(const tracking::StoreStatus& status)> readOnly;
    std::function<void()> waiting;  // once, when another run holds the lock
    std::function<void(const std::vector<tracking::TrackedCheck>& checks)> begun;
    std::function<void(const tracking::TrackedCheck& check, int index)> started;
    std::function<void(const tracking::TrackedCheck& check, const ranking::PageValue& page)> page;
    std::function<void(const TrackedResult& result, int done)> completed;
};

struct LockedRunReport {
    LockedRunEnd end = LockedRunEnd::Finished;
    std::string detail;
    std::vector<TrackedResult> results;  // the checks that completed, in run order
    int total = 0;                       // checks the run began with
    // Every chosen check ran to an answer, found or not found.
    bool AllAnswered() const;
};

// On the calling thread, which must not be the window's: opening the store,
// waiting for the lock and the checks all block.
LockedRunReport RunTrackedChecksLocked(const LockedRunRequest& request,
                                       const ranking::EngineContext& context,
                                       const LockedRunEvents& events = {});

}  // namespace velmora::checks
