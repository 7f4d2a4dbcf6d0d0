// velmora-check's side of the check store: each check recorded, the tracked
// checks run, kept and listed, and the records printed or exported.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "checks/tracked_run.h"
#include "cli/check_command.h"
#include "ranking/engine_context.h"
#include "ranking/page_value.h"

namespace velmora::cli {

// --store FILE when given, else $VELMORA_STORE, else the user's data folder;
// empty when there is none.
std::filesystem::path StorePathFor(const std::optional<std::string>& option);

// Records a completed check (front end "check"). A record that is not kept
// gets one line on `err`; nothing else changes.
void RecordCheck(const std::filesystem::path& store, const ranking::RankRequest& request,
                 const ranking::RankOutcome& outcome, std::ostream& err);

// The results of a tracked run, a line per check as it completes, so that
// the output of a run that is killed midway holds every check that ended:
// text as a table, TSV under a header line, or a JSON object per line; each
// with the name, the outcome's fields and whether the record was kept. A
// failed check's note in the table says what to do (see WhatToDo). The text
// table's columns are as wide as the names of the checks to run and the
// longest outcome, and as a real listing's numbers need (page 100, rank
// 6000), fixed before the first line; a wider value moves the rest of its
// line only.
class TrackedResultLines {
  public:
    TrackedResultLines(std::span<const tracking::TrackedCheck> checks, OutputFormat format,
                       bool browser = false);

    // The column names for text and TSV; nothing for JSON.
    std::string Header() const;
    // One line, with its line feed.
    std::string Line(const checks::TrackedResult& result) const;

  private:
    OutputFormat format_;
    bool browser_;
    std::vector<std::size_t> widths_;  // of the text columns but the last
};

// What a tracked run came to, in one line without a line feed: "3 checks:
// 1 found, 1 not found, 1 failed", with the records not kept.
std::string TrackedRunSummary(std::span<const checks::TrackedResult> results);

// The tracked checks as `track list` prints them.
std::string RenderTrackedChecks(std::span<const tracking::TrackedCheck> checks,
                                OutputFormat format);

// `interrupted` is asked while waiting for the run lock and between checks.
// Each check's line goes to `out` as it completes; the summary follows the
// table as text, and goes to `err` beside TSV and JSON, which stay rows.
int RunTracked(const TrackedCommand& command, const ranking::EngineContext& context,
               const std::function<bool()>& interrupted, std::ostream& out, std::ostream& err);
int RunTrack(const TrackCommand& command, std::ostream& out, std::ostream& err);
int RunHistory(const HistoryCommand& command, std::ostream& out, std::ostream& err);
int RunExport(const ExportCommand& command, std::ostream& err);

}  // namespace velmora::cli
