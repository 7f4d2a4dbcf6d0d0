/*
 * Runs routines on threads of their own and keeps each thread with a shared finished flag, so
 * finished threads are joined on the next Start and all remaining ones by StopAndJoin. The thread
 * sets the flag itself after its routine returns or throws, with a release store matched by the
 * readers' acquire loads. StopAndJoin sets stopping_ and takes the list under the lock, then fires
 * the cancel source and joins outside it, so Start, refused from then on, never adds a thread the
 * join would miss.
 */
#include "app/worker_launcher.h"

#include <exception>
#include <iostream>
#include <utility>

namespace velmora::app {

WorkerLauncher::WorkerLauncher(web::CancelSource& cancel) : cancel_(cancel) {}

WorkerLauncher::~WorkerLauncher() {
    StopAndJoin();
}

bool WorkerLauncher::Start(std::function<void()> routine) {
    std::lock_guard lock(mutex_);
    if (stopping_) {
        return false;
    }
    ReapFinished();
    auto finished = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([routine = std::move(routine), finished] {
        try {
            routine();
        } catch (const std::exception& e) {
            std::cerr << "velmora: a worker ended with an error: " << e.what() << '\n';
        } catch (...) {
            std::cerr << "velmora: a worker ended with an unknown error\n";
        }
        finished->store(true, std::memory_order_release);
    });
    workers_.push_back(Worker{std::move(finished), std::move(thread)});
    return true;
}

void WorkerLauncher::ReapFinished() {
    // A finished worker has only its return left to run, so joining it here is immediate.
    for (auto it = workers_.begin(); it != workers_.end();) {
        if (it->finished->load(std::memory_order_acquire)) {
            it->thread.join();
            it = workers_.erase(it);
        } else {
            ++it;
        }
    }
}

void WorkerLauncher::StopAndJoin() {
    std::list<Worker> workers;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // The swap leaves workers_ empty, so a second call or the destructor joins nothing.
        workers.swap(workers_);
    }
    cancel_.Cancel();
    for (Worker& worker : workers) {
        if (worker.thread.joinable()) {
            worker.thread.join();
        }
    }
}

std::size_t WorkerLauncher::RunningCount() const {
    std::lock_guard lock(mutex_);
    std::size_t running = 0;
    for (const Worker& worker : workers_) {
        running += worker.finished->load(std::memory_order_acquire) ? 0 : 1;
    }
    return running;
}

}  // namespace velmora::app
