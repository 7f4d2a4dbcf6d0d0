// velmora-check's side of the check store: each check recorded, the tracked
// checks run, kept and listed, and the records printed or exported.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>

#include "cli/check_command.h"
#include "ranking/engine_context.h"
#include "ranking/page_value.h"
#include "tracking/tracked_run.h"

namespace velmora::cli {

// --store FILE when given, else $VELMORA_STORE, else the user's data folder;
// empty when there is none.
std::filesystem::path StorePathFor(const std::optional<std::string>& option);

// Records a completed check (front end "check"). A record that is not kept
// gets one line on `err`; nothing else changes.
void RecordCheck(const std::filesystem::path& store, const ranking::RankRequest& request,
                 const ranking::RankOutcome& outcome, std::ostream& err);

// A line per tracked check's result: text as an aligned table, TSV with a
// header line, or a JSON object per line; each with the name, the outcome's
// fields and whether the record was kept. A failed check's note in the table
// says what to do (see WhatToDo).
std::string RenderTrackedResults(std::span<const tracking::TrackedResult> results,
                                 OutputFormat format, bool browser = false);

// The tracked checks as `track list` prints them.
std::string RenderTrackedChecks(std::span<const tracking::TrackedCheck> checks,
                                OutputFormat format);

// `interrupted` is asked while waiting for the run lock and between checks.
int RunTracked(const TrackedCommand& command, const ranking::EngineContext& context,
               const std::function<bool()>& interrupted, std::ostream& out, std::ostream& err);
int RunTrack(const TrackCommand& command, std::ostream& out, std::ostream& err);
int RunHistory(const HistoryCommand& command, std::ostream& out, std::ostream& err);
int RunExport(const ExportCommand& command, std::ostream& err);

// Writes `bytes` to `file` through a temporary file beside it and a rename,
// so the file is either the old one or the whole new one; the error when not.
std::optional<std::string> WriteFileAtomically(const std::filesystem::path& file,
                                               std::string_view bytes);

}  // namespace velmora::cli
