// "全部检查" off the window thread: opens its own connection to the store,
// takes the run lock (waiting, and saying so once, while velmora-check holds
// it), runs every tracked check and reports each step through callbacks that
// the tab carries to the window thread.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "checks/tracked_run.h"
#include "ranking/engine_context.h"

namespace velmora::app {

enum class RunEnd {
    Finished,     // every check ran
    Stopped,      // the seller's stop: the check under way finished, the rest did not run
    Interrupted,  // the program is closing, or the stop came while waiting for the lock
    NoChecks,     // nothing is tracked
    NoStore,      // the store could not be opened
    NoLock,       // the run lock could not be taken
};

struct RunSummary {
    RunEnd end = RunEnd::Finished;
    int total = 0;
    int done = 0;
    int notKept = 0;     // completed checks whose record the store refused
    std::string detail;  // why the store or the lock could not be used
};

struct RunCallbacks {
    std::function<void()> waiting;  // once, when another run holds the lock
    std::function<void(int total)> begun;
    std::function<void(const tracking::TrackedCheck& check, int index)> started;
    std::function<void(const checks::TrackedResult& result, int done)> completed;
    std::function<void(const RunSummary& summary)> ended;  // always, last
};

// Runs on a worker. `giveUp` is asked while waiting for the lock; the
// context's stop decides how the run itself ends.
void RunAllTrackedChecks(const std::filesystem::path& storePath,
                         const ranking::EngineContext& engine, const std::function<bool()>& giveUp,
                         const RunCallbacks& callbacks);

}  // namespace velmora::app
