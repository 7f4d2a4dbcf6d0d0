// velmora-check's command line: subcommands with a shared --format and shared
// exit statuses, the parsing of a rank check's arguments, and the rendering
// of the engine's values as text, TSV or JSON.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ranking/page_value.h"
#include "ranking/rank_request.h"
#include "web/escape.h"

namespace velmora::cli {

inline constexpr int kExitFound = 0;
inline constexpr int kExitNotFound = 1;
inline constexpr int kExitFailed = 2;
inline constexpr int kExitUsage = 64;
inline constexpr int kExitInterrupted = 130;

enum class OutputFormat { Text, Tsv, Json };

struct CheckCommand {
    ranking::RankRequest request;
    OutputFormat format = OutputFormat::Text;
};

// velmora-check read FILE...: saved pages read as the engine reads them.
struct ReadCommand {
    std::vector<std::string> files;
};

struct ParsedArguments {
    std::optional<CheckCommand> command;
    std::optional<ReadCommand> read;
    bool help = false;
    std::string error;  // names the bad argument; empty when none
};

// `arguments` without the program name.
ParsedArguments ParseArguments(const std::vector<std::string>& arguments);

std::string HelpText();

// One line for stderr as each page is read.
std::string ProgressLine(const ranking::PageValue& page);

std::string RenderOutcome(const ranking::RankOutcome& outcome, OutputFormat format);

int ExitStatusFor(const ranking::RankOutcome& outcome);

// A JSON string literal: quotes, backslashes and control characters escaped.
using web::JsonString;

// A TSV cell: TAB, line feed, carriage return and backslash written as \t,
// \n, \r and \\, so every row stays one line of the same columns.
using web::TsvEscape;

}  // namespace velmora::cli
