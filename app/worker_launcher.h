// Starts the query workers and keeps track of them, so that closing the
// program can cut every one of them off and wait for it.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "web/cancel.h"

namespace velmora::app {

class WorkerLauncher {
  public:
    // `cancel` is fired by StopAndJoin so that fetches and pauses end early;
    // it must outlive the launcher.
    explicit WorkerLauncher(web::CancelSource& cancel);
    ~WorkerLauncher();
    WorkerLauncher(const WorkerLauncher&) = delete;
    WorkerLauncher& operator=(const WorkerLauncher&) = delete;

    // Runs `routine` on a new thread and returns at once. Refused (false) once
    // StopAndJoin has begun. An exception escaping the routine is logged and
    // ends only that worker. A routine learns of closing through the cancel
    // signal its fetches and pauses already watch; it has no other stop.
    bool Start(std::function<void()> routine);

    // Fires the cancel signal and waits for every worker.
    // Idempotent. Must not be called from a worker.
    void StopAndJoin();

    std::size_t RunningCount() const;

  private:
    struct Worker {
        std::shared_ptr<std::atomic<bool>> finished;
        std::thread thread;
    };
    void ReapFinished();  // with mutex_ held

    web::CancelSource& cancel_;
    mutable std::mutex mutex_;
    std::list<Worker> workers_;
    bool stopping_ = false;
};

}  // namespace velmora::app
