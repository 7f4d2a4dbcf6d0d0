// The window's store work, one job at a time and never on the window thread:
// a serial queue drained by a worker the front end starts, over one
// connection that the queue opens at its first job. A write that waits for
// another program's lock holds up only the jobs queued behind it.
#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>

#include "tracking/check_store.h"

namespace velmora::checks {

class StoreWriter {
  public:
    // Runs a routine on a new worker; false when none may start (closing).
    using StartWorker = std::function<bool(std::function<void()>)>;
    // Runs on the worker with the store, or null when it could not be
    // opened; `opened` says how the opening went (a read-only store is open).
    using Job =
        std::function<void(tracking::CheckStore* store, const tracking::StoreStatus& opened)>;

    StoreWriter(std::filesystem::path storePath, StartWorker startWorker,
                tracking::OpenOptions options = {});

    // Queues `job` behind every job queued before it. False, and the job
    // dropped, when no worker could be started to run it.
    bool Post(Job job);

    // Whether a job is queued or running.
    bool Busy() const;

  private:
    struct State {
        std::filesystem::path path;
        tracking::OpenOptions options;
        mutable std::mutex mutex;
        std::deque<Job> jobs;
        bool draining = false;
        // Only the draining worker touches these; there is one at a time.
        bool opened = false;
        tracking::OpenedStore store;
    };
    static void Drain(const std::shared_ptr<State>& state);

    std::shared_ptr<State> state_;
    StartWorker startWorker_;
};

}  // namespace velmora::checks
