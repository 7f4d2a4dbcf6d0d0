#include "checks/store_writer.h"

#include <exception>
#include <iostream>
#include <utility>

namespace velmora::checks {

StoreWriter::StoreWriter(std::filesystem::path storePath, StartWorker startWorker,
                         tracking::OpenOptions options)
    : state_(std::make_shared<State>()), startWorker_(std::move(startWorker)) {
    state_->path = std::move(storePath);
    state_->options = options;
}

bool StoreWriter::Post(Job job) {
    {
        std::lock_guard lock(state_->mutex);
        state_->jobs.push_back(std::move(job));
        if (state_->draining) {
            return true;  // the worker under way takes it next
        }
        // Claimed before the worker starts, and started outside the lock: a
        // worker that runs at once, or a slow start, holds up no other Post.
        state_->draining = true;
    }
    // The state, not this object, goes with the worker: the window may be
    // gone by the time the last job ends.
    if (startWorker_([state = state_] { Drain(state); })) {
        return true;
    }
    std::lock_guard lock(state_->mutex);
    // Nothing drains: this job was the first in the queue, as it was empty.
    // A job another Post queued meanwhile waits for the next worker.
    state_->jobs.pop_front();
    state_->draining = false;
    return false;
}

bool StoreWriter::Busy() const {
    std::lock_guard lock(state_->mutex);
    return state_->draining;
}

void StoreWriter::Drain(const std::shared_ptr<State>& state) {
    for (;;) {
        Job job;
        {
            std::lock_guard lock(state->mutex);
            if (state->jobs.empty()) {
                state->draining = false;
                return;
            }
            job = std::move(state->jobs.front());
            state->jobs.pop_front();
        }
        if (!state->opened) {
            state->opened = true;
            if (state->path.empty()) {
                state->store.status = {tracking::StoreProblem::CannotOpen,
                                       "no data folder (HOME is not set)"};
            } else {
                state->store = tracking::CheckStore::Open(state->path, state->options);
            }
        }
        try {
            job(state->store.store.get(), state->store.status);
        } catch (const std::exception& e) {
            // One failed job must not leave the queue stuck for the rest.
            std::cerr << "velmora: a store job ended with an error: " << e.what() << '\n';
        }
    }
}

}  // namespace velmora::checks
