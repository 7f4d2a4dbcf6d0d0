// Records completed rank checks into the check store, for the window and
// velmora-check alike: one place decides which checks are kept. The store is
// opened on the first record, never at start-up, and shared by the workers
// behind a mutex. A store that refuses a record never touches the check: the
// problem is kept for the front end to show, and logged once when asked.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>

#include "ranking/page_value.h"
#include "ranking/rank_request.h"
#include "tracking/check_store.h"

namespace velmora::checks {

// Whether a request names a product and a page well enough for its outcome to
// be kept as a rank: a condition, a keyword or list address, and a page that
// is a whole number from 1 (or a walk of at least one page). The window still
// answers the others as it always did; a record of "found at 1" for an empty
// condition would later chart as a real rank.
bool IsWorthRecording(const ranking::RankRequest& request);

class CheckRecorder {
  public:
    // `log` receives one line per kind of problem; null: none (the front end
    // says it in its own words).
    explicit CheckRecorder(std::filesystem::path storePath, std::ostream* log = nullptr);
    ~CheckRecorder();
    CheckRecorder(const CheckRecorder&) = delete;
    CheckRecorder& operator=(const CheckRecorder&) = delete;

    const std::filesystem::path& StorePath() const { return storePath_; }

    // Records a completed check; safe from any thread.
    tracking::StoreStatus Record(const ranking::RankRequest& request,
                                 const ranking::RankOutcome& outcome, tracking::FrontEnd frontEnd);

    // Records a check if it is one to keep: a request worth recording whose
    // run was not cut off by the program closing or an interrupt (a seller's
    // stop is an outcome, and kept). Nothing when it was not one to keep.
    std::optional<tracking::StoreStatus> RecordIfKept(const ranking::RankRequest& request,
                                                      const ranking::RankOutcome& outcome,
                                                      tracking::FrontEnd frontEnd, bool cutOff);

    // Why the latest record was not kept; nothing once a record is kept again.
    std::optional<tracking::StoreStatus> LastRecordProblem() const;

  private:
    tracking::StoreStatus RecordLocked(const tracking::CheckRecord& record);
    void Log(const tracking::StoreStatus& status);

    const std::filesystem::path storePath_;
    std::ostream* log_;
    mutable std::mutex mutex_;
    std::unique_ptr<tracking::CheckStore> store_;
    std::optional<tracking::StoreStatus> lastProblem_;
    std::set<tracking::StoreProblem> logged_;
};

}  // namespace velmora::checks
