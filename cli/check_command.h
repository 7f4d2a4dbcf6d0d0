// velmora-check's command line: subcommands with a shared --format and shared
// exit statuses, the parsing of a rank check's arguments, and the rendering
// of the engine's values as text, TSV or JSON.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ranking/page_value.h"
#include "ranking/rank_request.h"
#include "tracking/record_export.h"
#include "web/escape.h"

namespace velmora::cli {

inline constexpr int kExitFound = 0;
inline constexpr int kExitNotFound = 1;
inline constexpr int kExitFailed = 2;
// tracked: an alert fired (a drop, leaving the first pages, failures in a row).
inline constexpr int kExitAlert = 3;
inline constexpr int kExitUsage = 64;
// Another tracked run holds the lock and --no-wait was given: try later.
inline constexpr int kExitBusy = 75;
inline constexpr int kExitInterrupted = 130;

enum class OutputFormat { Text, Tsv, Json };

// Which browser reads the pages with --browser: the seller's own Chromium
// where one is installed, else the built-in engine; or the one named.
enum class BrowserChoice { Either, Chromium, Builtin };

struct CheckCommand {
    ranking::RankRequest request;
    OutputFormat format = OutputFormat::Text;
    std::optional<std::string> store;  // --store FILE
};

// velmora-check read FILE...: saved pages read as the engine reads them.
struct ReadCommand {
    std::vector<std::string> files;
};

// velmora-check tracked [NAME...]: the tracked checks run and recorded.
struct TrackedCommand {
    std::vector<std::string> names;  // none: all of them
    OutputFormat format = OutputFormat::Text;
    bool noWait = false;
    std::optional<std::string> store;
    bool browser = false;  // --browser: the notes need not suggest it
};

enum class TrackAction { Add, Remove, Rename, List, Alerts };

// velmora-check track add|remove|rename|list: the tracked checks kept.
struct TrackCommand {
    TrackAction action = TrackAction::List;
    std::string name;
    std::string newName;           // rename
    ranking::RankRequest request;  // add
    // alerts: the settings to change; none given shows them.
    std::optional<int> dropPlaces;
    std::optional<int> leavesPages;
    std::optional<int> failuresInARow;
    OutputFormat format = OutputFormat::Text;
    std::optional<std::string> store;
};

// velmora-check history [NAME] [--since DATE]: the records printed.
struct HistoryCommand {
    std::optional<std::string> name;
    std::optional<int64_t> sinceUtc;
    tracking::RecordFormat format = tracking::RecordFormat::Tsv;
    std::optional<std::string> store;
    // --competitors: instead of the records, the products above the seller's
    // at the tracked check's latest check and how they moved (TSV or JSON).
    bool competitors = false;
};

// velmora-check export FILE [NAME] [--since DATE]: the records as a CSV file.
struct ExportCommand {
    std::string file;
    std::optional<std::string> name;
    std::optional<int64_t> sinceUtc;
    std::optional<std::string> store;
    // The seller's Chinese columns (the default), or with --columns en the
    // names history prints, for scripts.
    tracking::RecordFormat format = tracking::RecordFormat::SellerCsv;
};

struct ParsedArguments {
    std::optional<CheckCommand> command;
    std::optional<ReadCommand> read;
    std::optional<TrackedCommand> tracked;
    std::optional<TrackCommand> track;
    std::optional<HistoryCommand> history;
    std::optional<ExportCommand> exportRecords;
    bool help = false;
    // --browser: pages come through the browser engine (keyword, category, tracked).
    bool browser = false;
    BrowserChoice browserChoice = BrowserChoice::Either;  // --browser=chromium|builtin
    std::string error;                                    // names the bad argument; empty when none
};

// A --since value as UTC seconds: YYYY-MM-DD (the start of that day here),
// or YYYY-MM-DDTHH:MM[:SS] here, or with Z or ±HH:MM after it.
std::optional<int64_t> ParseDate(std::string_view text);

// `arguments` without the program name.
ParsedArguments ParseArguments(const std::vector<std::string>& arguments);

std::string HelpText();

// One line for stderr as each page is read.
std::string ProgressLine(const ranking::PageValue& page);

// What the seller can do about a page of `kind` that failed a check; empty
// where there is nothing to do but try again. `browser`: the pages came
// through the browser engine already.
std::string WhatToDo(ranking::PageKind kind, bool browser);

// The outcome in `format`; as text, a failed check's note says what to do.
std::string RenderOutcome(const ranking::RankOutcome& outcome, OutputFormat format,
                          bool browser = false);

// The outcome's JSON members without the braces, and its TSV header and row
// without line ends, for tables that put more columns beside them.
std::string OutcomeJsonMembers(const ranking::RankOutcome& outcome);
std::string OutcomeTsvHeader();
std::string OutcomeTsvCells(const ranking::RankOutcome& outcome);

int ExitStatusFor(const ranking::RankOutcome& outcome);

// A JSON string literal: quotes, backslashes and control characters escaped.
using web::JsonString;

// A TSV cell: TAB, line feed, carriage return and backslash written as \t,
// \n, \r and \\, so every row stays one line of the same columns.
using web::TsvEscape;

}  // namespace velmora::cli
