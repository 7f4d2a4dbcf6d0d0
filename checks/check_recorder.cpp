/*
 * Decides which rank checks are kept and writes them through one check store that is opened
 * lazily. IsWorthRecording tests a request's condition, then its keyword or list address depending
 * on its source, then its page. RecordIfKept applies that test and the cut-off flag before calling
 * Record. Record builds the record outside the lock; under mutex_ it opens the store if needed and
 * writes the record, keeps the latest failure in lastProblem_, and logs each kind of problem at
 * most once. LastRecordProblem reads that failure under the same mutex.
 */
#include "checks/check_recorder.h"

#include <string>
#include <string_view>
#include <utility>

namespace velmora::checks {
namespace {

bool IsBlank(std::string_view text) {
    // Only space, tab, CR and LF count as blank; an empty string is blank too.
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// A page box as the seller may type it: digits, spaces around them allowed.
bool IsPageNumber(std::string_view text) {
    // Only spaces are trimmed, so " 3 " passes but a tab fails the digit test below.
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return false;
    }
    // For " 12 ": first is 1, the last non-space is at 2, so substr(1, 2) gives "12".
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    // At most nine digits keeps stoi within int range (999999999 fits); leading zeros pass, "007"
    // gives 7, while "0" fails the test for at least 1.
    if (text.size() > 9 || text.find_first_not_of("0123456789") != std::string_view::npos) {
        return false;
    }
    return std::stoi(std::string(text)) >= 1;
}

}  // namespace

bool IsWorthRecording(const ranking::RankRequest& request) {
    if (IsBlank(request.condition)) {
        return false;
    }
    // A keyword search must name a keyword; any other source must name a list address.
    const std::string& where = request.source == ranking::RankSource::KeywordSearch
                                   ? request.keyword
                                   : request.listAddress;
    if (IsBlank(where)) {
        return false;
    }
    // Walk mode looks only at pageCount; any other mode only at the typed page box.
    return request.mode == ranking::RankMode::Walk ? request.pageCount >= 1
                                                   : IsPageNumber(request.pageText);
}

CheckRecorder::CheckRecorder(std::filesystem::path storePath, std::ostream* log)
    : storePath_(std::move(storePath)), log_(log) {}

CheckRecorder::~CheckRecorder() = default;

tracking::StoreStatus CheckRecorder::Record(const ranking::RankRequest& request,
                                            const ranking::RankOutcome& outcome,
                                            tracking::FrontEnd frontEnd) {
    // The record is built before the lock is taken, so other threads wait only for the store
    // write.
    const tracking::CheckRecord record = tracking::RecordNow(request, outcome, frontEnd);
    std::lock_guard lock(mutex_);
    tracking::StoreStatus status = RecordLocked(record);
    if (status.ok()) {
        // A successful record clears the kept problem, so LastRecordProblem reports only the
        // latest record.
        lastProblem_.reset();
    } else {
        lastProblem_ = status;
        Log(status);
    }
    return status;
}

std::optional<tracking::StoreStatus> CheckRecorder::RecordIfKept(
    const ranking::RankRequest& request, const ranking::RankOutcome& outcome,
    tracking::FrontEnd frontEnd, bool cutOff) {
    if (cutOff || !IsWorthRecording(request)) {
        return std::nullopt;
    }
    return Record(request, outcome, frontEnd);
}

std::optional<tracking::StoreStatus> CheckRecorder::LastRecordProblem() const {
    std::lock_guard lock(mutex_);
    return lastProblem_;
}

tracking::StoreStatus CheckRecorder::RecordLocked(const tracking::CheckRecord& record) {
    if (storePath_.empty()) {
        // An empty path fails every call with CannotOpen and never tries to open anything.
        return {tracking::StoreProblem::CannotOpen, "no data folder (HOME is not set)"};
    }
    // A store that could not be opened is tried again at the next check: a
    // lock or a full disk may have gone by then.
    if (!store_) {
        tracking::OpenedStore opened = tracking::CheckStore::Open(storePath_);
        if (!opened.store) {
            return opened.status;
        }
        // Once opened, the store is kept for the recorder's lifetime; a later failed write does
        // not reopen it.
        store_ = std::move(opened.store);
    }
    return store_->Record(record);
}

void CheckRecorder::Log(const tracking::StoreStatus& status) {
    // insert reports false for a problem kind already logged, so each StoreProblem value gives one
    // line at most; with no log, nothing is added to logged_.
    if (log_ == nullptr || !logged_.insert(status.problem).second) {
        return;
    }
    *log_ << "velmora: the check was not recorded (" << tracking::StoreProblemName(status.problem)
          << "): " << status.detail << std::endl;
}

}  // namespace velmora::checks
