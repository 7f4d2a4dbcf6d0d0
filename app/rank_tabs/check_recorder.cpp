/*
 * Stores each finished check in a check store, opened at first use. Record builds the record with
 * RecordNow and stores it through RecordLocked. It keeps the last failure for LastRecordProblem
 * and clears it after a success. Every call holds one mutex. Failures are written to the given
 * stream, or to standard error when none is given, once for each kind of problem.
 */
#include "app/rank_tabs/check_recorder.h"

#include <iostream>
#include <string>
#include <utility>

namespace velmora::app {

CheckRecorder::CheckRecorder(std::filesystem::path storePath, std::ostream* log)
    : storePath_(std::move(storePath)), log_(log != nullptr ? log : &std::cerr) {}

CheckRecorder::~CheckRecorder() = default;

tracking::StoreStatus CheckRecorder::Record(const ranking::RankRequest& request,
                                            const ranking::RankOutcome& outcome,
                                            tracking::FrontEnd frontEnd) {
    // The record is built before the lock is taken, so only opening the store, writing and the
    // problem bookkeeping run one at a time.
    const tracking::CheckRecord record = tracking::RecordNow(request, outcome, frontEnd);
    std::lock_guard lock(mutex_);
    tracking::StoreStatus status = RecordLocked(record);
    if (status.ok()) {
        lastProblem_.reset();
    } else {
        lastProblem_ = status;
        Log(status);
    }
    return status;
}

std::optional<tracking::StoreStatus> CheckRecorder::LastRecordProblem() const {
    std::lock_guard lock(mutex_);
    return lastProblem_;
}

tracking::StoreStatus CheckRecorder::RecordLocked(const tracking::CheckRecord& record) {
    if (storePath_.empty()) {
        return {tracking::StoreProblem::CannotOpen, "no data folder (HOME is not set)"};
    }
    // A store that could not be opened is tried again at the next check: a
    // lock or a full disk may have gone by then.
    if (!store_) {
        tracking::OpenedStore opened = tracking::CheckStore::Open(storePath_);
        if (!opened.store) {
            return opened.status;
        }
        store_ = std::move(opened.store);
    }
    return store_->Record(record);
}

void CheckRecorder::Log(const tracking::StoreStatus& status) {
    // logged_ remembers each problem kind already reported, so a second CannotOpen, for example,
    // returns here and writes nothing more, while a first WriteFailed-type problem of another kind
    // is still logged.
    if (!logged_.insert(status.problem).second) {
        return;
    }
    *log_ << "velmora: the check was not recorded (" << tracking::StoreProblemName(status.problem)
          << "): " << status.detail << std::endl;
}

}  // namespace velmora::app
