/*
 * The store-backed subcommands: running the tracked checks under the run lock and printing each
 * result as it completes, keeping the tracked checks (add, remove, rename, list, alert settings),
 * printing history or competitors, and exporting records to a file. Each command gets its store
 * path from StorePathFor and opens the check store through OpenForCommand, read-only where it only
 * reads and not at all when a reading command finds no store yet. Store problems become exit
 * statuses: a name that is missing, taken or empty gives kExitUsage, anything else kExitFailed.
 * Text output is laid out in columns by display width, while TSV and JSON stay bare rows with
 * notes and alerts sent to the error stream. TrackedResultLines fixes its column widths before the
 * first line, so lines printed one at a time still line up.
 */
#include "cli/store_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "checks/check_recorder.h"
#include "checks/locked_run.h"
#include "ranking/delivery_area.h"
#include "ranking/rank_request.h"
#include "tracking/check_store.h"
#include "tracking/competitors.h"
#include "tracking/run_lock.h"
#include "tracking/store_path.h"
#include "web/files.h"
#include "web/text.h"

namespace velmora::cli {
namespace {

using tracking::StoreProblem;
using tracking::StoreStatus;

// Example: a problem whose detail is "disk full" reads as the problem's name followed by ": disk
// full"; with no detail, only the name.
std::string ProblemText(const StoreStatus& status) {
    std::string text(tracking::StoreProblemName(status.problem));
    if (!status.detail.empty()) {
        text += ": " + status.detail;
    }
    return text;
}

// Problems that mean the command was given a name that is not there, or
// one that is taken: bad usage rather than a broken store.
bool IsUsageProblem(StoreProblem problem) {
    return problem == StoreProblem::NameTaken || problem == StoreProblem::NoSuchName ||
           problem == StoreProblem::EmptyName;
}

// `name` is the name quoted in the message; any problem other than the three usage ones falls back
// to ProblemText, so it still says something.
std::string UsageText(const StoreStatus& status, std::string_view name) {
    switch (status.problem) {
        case StoreProblem::NameTaken:
            return "a tracked check named '" + std::string(name) + "' exists already";
        case StoreProblem::NoSuchName:
            return "no tracked check is named '" + std::string(name) + "'";
        case StoreProblem::EmptyName:
            return "a tracked check needs a name that is not empty";
        default:
            return ProblemText(status);
    }
}

// Columns as wide as a terminal shows them: CJK and full-width characters
// take two cells.
std::size_t DisplayWidth(std::string_view text) {
    // Decodes UTF-8 by its lead byte, then adds six bits from each continuation byte. Example: 中
    // is E4 B8 AD; E4 gives length 3 and code 4, then (4<<6)|0x38 = 0x138, then (0x138<<6)|0x2D =
    // 0x4E2D, which lies in 0x2E80–0xA4CF, so it counts 2.
    std::size_t width = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        char32_t code = byte;
        std::size_t length = 1;
        if (byte >= 0xF0) {
            length = 4;
            code = byte & 0x07;
        } else if (byte >= 0xE0) {
            length = 3;
            code = byte & 0x0F;
        } else if (byte >= 0xC0) {
            length = 2;
            code = byte & 0x1F;
        }
        // A sequence cut short by the end of the text decodes only the bytes that are there, and
        // `i` still moves past the end, so the loop stops. A stray continuation byte (0x80–0xBF)
        // counts as a one-byte character of width 1.
        for (std::size_t k = 1; k < length && i + k < text.size(); ++k) {
            code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        i += length;
        const bool wide =
            (code >= 0x1100 && code <= 0x115F) || (code >= 0x2E80 && code <= 0xA4CF) ||
            (code >= 0xAC00 && code <= 0xD7A3) || (code >= 0xF900 && code <= 0xFAFF) ||
            (code >= 0xFE30 && code <= 0xFE4F) || (code >= 0xFF00 && code <= 0xFF60) ||
            (code >= 0xFFE0 && code <= 0xFFE6) || (code >= 0x1F300 && code <= 0x1FAFF) ||
            code >= 0x20000;
        width += wide ? 2 : 1;
    }
    return width;
}

// A cell as one line: line breaks and TABs inside it become spaces.
std::string OneLine(std::string cell) {
    // Without this, a name holding a line break would split its row and push every later cell out
    // of its column.
    for (char& ch : cell) {
        if (ch == '\n' || ch == '\r' || ch == '\t') {
            ch = ' ';
        }
    }
    return cell;
}

// One row of one-line cells, each but the last padded to its column's width
// and two spaces apart.
std::string TextRow(const std::vector<std::string>& cells, const std::vector<std::size_t>& widths) {
    // Padding is the column width minus the cell's display width, plus two. Example: width 6 and
    // cell "abc" give 3+2 = 5 spaces. A cell wider than its column, or with no width known, gets
    // just the two spaces. The last cell is never padded, so lines have no trailing spaces.
    std::string line;
    for (std::size_t c = 0; c < cells.size(); ++c) {
        line += cells[c];
        if (c + 1 < cells.size()) {
            const std::size_t width = c < widths.size() ? widths[c] : 0;
            const std::size_t used = DisplayWidth(cells[c]);
            line.append((width > used ? width - used : 0) + 2, ' ');
        }
    }
    return line + "\n";
}

// Rows of cells as columns two spaces apart, each as wide as its widest cell;
// every row stays one line.
std::string TextTable(const std::vector<std::vector<std::string>>& rows) {
    // Two passes: every cell is measured before any row is written. Widths are taken from the
    // one-line form of each cell, which is the text that is actually printed.
    std::vector<std::vector<std::string>> cells;
    std::vector<std::size_t> widths;
    for (const auto& row : rows) {
        std::vector<std::string>& line = cells.emplace_back();
        for (std::size_t c = 0; c < row.size(); ++c) {
            line.push_back(OneLine(row[c]));
            // Rows may have different lengths, so `widths` grows to the longest row seen so far
            // before its column is updated.
            widths.resize(std::max(widths.size(), row.size()));
            widths[c] = std::max(widths[c], DisplayWidth(line.back()));
        }
    }
    std::string out;
    for (const auto& row : cells) {
        out += TextRow(row, widths);
    }
    return out;
}

std::string Number(int64_t value) {
    return std::to_string(value);
}

// The text for the NOTE column. A walk that read more than one page says "not within N pages"
// using the last page reached; a single page read says "not on page X" with the page as asked. A
// failure shows the page kind, the reason in parentheses when there is one, then the advice when
// there is any.
std::string ResultNote(const ranking::RankOutcome& outcome, bool browser) {
    switch (outcome.outcome) {
        case ranking::Outcome::Found:
            return outcome.title + (outcome.ad ? " (ad)" : "");
        case ranking::Outcome::NotFound:
            if (outcome.kind == ranking::PageKind::NoResults) {
                return "the marketplace found no results";
            }
            return outcome.pagesRead > 1 ? "not within " + Number(outcome.page) + " pages"
                                         : "not on page " + outcome.pageText;
        case ranking::Outcome::Stopped:
            return "stopped after page " + Number(outcome.page);
        case ranking::Outcome::Failed: {
            std::string note(ranking::PageKindName(outcome.kind));
            if (outcome.reason != ranking::FailureReason::None) {
                note += " (" + std::string(ranking::FailureReasonName(outcome.reason)) + ")";
            }
            if (const std::string advice = WhatToDo(outcome.kind, browser); !advice.empty()) {
                note += ": " + advice;
            }
            return note;
        }
    }
    // Reached only for a value outside the four outcomes handled above.
    return {};
}

// Keyword searches are shown by their words; any other source is shown by the list address it
// reads.
std::string RequestText(const ranking::RankRequest& request) {
    return request.source == ranking::RankSource::KeywordSearch ? request.keyword
                                                                : request.listAddress;
}

// A walk shows its page range, for example pageCount 5 gives "1-5"; any other mode shows the page
// as the seller wrote it.
std::string PagesText(const ranking::RankRequest& request) {
    return request.mode == ranking::RankMode::Walk ? "1-" + Number(request.pageCount)
                                                   : request.pageText;
}

// The store for a command that writes, with the problem said on `err`.
tracking::OpenedStore OpenForCommand(const std::filesystem::path& path, bool readOnly,
                                     std::ostream& err) {
    // An empty path means no data folder could be found, so a status is made up without trying to
    // open anything. Any failure is printed here, once, so callers only need to return
    // kExitFailed.
    tracking::OpenedStore opened;
    if (path.empty()) {
        opened.status = {StoreProblem::CannotOpen,
                         "no data folder: set HOME, or give --store FILE or VELMORA_STORE"};
    } else {
        tracking::OpenOptions options;
        options.readOnly = readOnly;
        opened = tracking::CheckStore::Open(path, options);
    }
    if (!opened.store) {
        err << "velmora-check: the check store cannot be opened (" << ProblemText(opened.status)
            << ")\n";
    }
    return opened;
}

// Reading commands leave a store that does not exist yet uncreated.
bool StoreMissing(const std::filesystem::path& path) {
    // True only when exists() answers no without an error. An empty path, or one whose existence
    // cannot be checked, returns false, so the open is still tried and its problem reported.
    std::error_code error;
    return !path.empty() && !std::filesystem::exists(path, error) && !error;
}

}  // namespace

// A nonempty --store wins; an empty --store counts as not given. The chosen path may itself be
// empty when there is no data folder, and callers check for that.
std::filesystem::path StorePathFor(const std::optional<std::string>& option) {
    if (option && !option->empty()) {
        return std::filesystem::path(*option);
    }
    return tracking::ChosenStorePath();
}

// A record that is not kept is only reported on `err`: the check's exit status stays as its
// outcome makes it.
void RecordCheck(const std::filesystem::path& store, const ranking::RankRequest& request,
                 const ranking::RankOutcome& outcome, std::ostream& err) {
    std::optional<StoreStatus> recorded;
    if (store.empty()) {
        recorded = {StoreProblem::CannotOpen, "no data folder: set HOME, or give --store FILE"};
    } else {
        // Arguments that name no product or page never get this far.
        checks::CheckRecorder recorder(store);
        recorded = recorder.RecordIfKept(request, outcome, tracking::FrontEnd::Check, false);
    }
    // RecordIfKept may return no status at all; then nothing is said.
    if (recorded && !recorded->ok()) {
        const StoreStatus& status = *recorded;
        err << "velmora-check: the record of this check was not kept (" << ProblemText(status)
            << ")\n";
    }
}

namespace {

// Real result pages hold at most this many products.
constexpr int32_t kProductsOnARealPage = 60;

// The same order as the cells Line builds and the widths the constructor sets. NOTE has no width
// because the last cell is never padded.
const std::vector<std::string> kTrackedColumns{"NAME",     "OUTCOME", "PAGE",
                                               "POSITION", "RANK",    "NOTE"};

}  // namespace

// Widths are fixed here because lines go out one by one as checks complete, before later results
// are known. NAME is as wide as the longest one-line check name, and OUTCOME as wide as the
// longest outcome name.
TrackedResultLines::TrackedResultLines(std::span<const tracking::TrackedCheck> checks,
                                       OutputFormat format, bool browser)
    : format_(format), browser_(browser) {
    std::size_t name = DisplayWidth(kTrackedColumns[0]);
    for (const tracking::TrackedCheck& check : checks) {
        name = std::max(name, DisplayWidth(OneLine(check.name)));
    }
    std::size_t outcome = DisplayWidth(kTrackedColumns[1]);
    for (const auto kind : {ranking::Outcome::Found, ranking::Outcome::NotFound,
                            ranking::Outcome::Stopped, ranking::Outcome::Failed}) {
        outcome = std::max(outcome, ranking::OutcomeName(kind).size());
    }
    // The last page a listing has, and the rank of the last product on it;
    // POSITION is wider than any position.
    const std::size_t page = Number(ranking::kMaxListedPages).size();
    // The digit count of the highest rank a listing can reach, so any RANK value fits its column.
    const std::size_t rank = Number(ranking::kMaxListedPages * kProductsOnARealPage).size();
    widths_ = {name, outcome, std::max(DisplayWidth(kTrackedColumns[2]), page),
               DisplayWidth(kTrackedColumns[3]), std::max(DisplayWidth(kTrackedColumns[4]), rank)};
}

// JSON lines have no header. The TSV header wraps the outcome columns in a leading name column and
// a trailing recorded column, matching what Line writes.
std::string TrackedResultLines::Header() const {
    switch (format_) {
        case OutputFormat::Json:
            return {};
        case OutputFormat::Tsv:
            return "name\t" + OutcomeTsvHeader() + "\trecorded\n";
        case OutputFormat::Text:
            break;
    }
    return TextRow(kTrackedColumns, widths_);
}

// JSON is one object per line: the name, the outcome's members, and whether the record was kept.
// In text, POSITION and RANK are "-" unless the product was found, while PAGE is always printed.
std::string TrackedResultLines::Line(const checks::TrackedResult& result) const {
    const ranking::RankOutcome& outcome = result.outcome;
    switch (format_) {
        case OutputFormat::Json:
            return "{\"name\":" + JsonString(result.check.name) + "," +
                   OutcomeJsonMembers(outcome) +
                   ",\"recorded\":" + (result.recorded.ok() ? "true" : "false") + "}\n";
        case OutputFormat::Tsv:
            return TsvEscape(result.check.name) + "\t" + OutcomeTsvCells(outcome) + "\t" +
                   (result.recorded.ok() ? "yes" : "no") + "\n";
        case OutputFormat::Text:
            break;
    }
    const bool found = outcome.outcome == ranking::Outcome::Found;
    std::string note = ResultNote(outcome, browser_);
    if (!result.recorded.ok()) {
        note += " [not recorded]";
    }
    return TextRow({OneLine(result.check.name), std::string(ranking::OutcomeName(outcome.outcome)),
                    Number(outcome.page), found ? Number(outcome.position) : "-",
                    found ? Number(outcome.overallRank) : "-", OneLine(note)},
                   widths_);
}

// Only counts above zero are listed, in a fixed order; "not recorded" overlaps the outcome counts.
// Example: three results, two found and one failed that was also not recorded, give "3 checks: 2
// found, 1 failed, 1 not recorded". No results give "0 checks".
std::string TrackedRunSummary(std::span<const checks::TrackedResult> results) {
    std::size_t found = 0;
    std::size_t notFound = 0;
    std::size_t stopped = 0;
    std::size_t failed = 0;
    std::size_t notRecorded = 0;
    for (const checks::TrackedResult& result : results) {
        switch (result.outcome.outcome) {
            case ranking::Outcome::Found:
                ++found;
                break;
            case ranking::Outcome::NotFound:
                ++notFound;
                break;
            case ranking::Outcome::Stopped:
                ++stopped;
                break;
            case ranking::Outcome::Failed:
                ++failed;
                break;
        }
        notRecorded += result.recorded.ok() ? 0 : 1;
    }
    std::string summary =
        Number(static_cast<int64_t>(results.size())) + (results.size() == 1 ? " check" : " checks");
    std::string separator = ": ";
    for (const auto& [count, what] : {std::pair{found, "found"},
                                      {notFound, "not found"},
                                      {stopped, "stopped"},
                                      {failed, "failed"},
                                      {notRecorded, "not recorded"}}) {
        if (count > 0) {
            summary += separator + Number(static_cast<int64_t>(count)) + " " + what;
            separator = ", ";
        }
    }
    return summary;
}

// JSON and TSV write every request field, with pageAsked left empty for walks. Only free text
// (names, words, addresses, condition, area) is escaped; the enum names are written as they are.
// The text table shows "-" for a non-keyword check's order and for an empty area.
std::string RenderTrackedChecks(std::span<const tracking::TrackedCheck> checks,
                                OutputFormat format) {
    std::string out;
    switch (format) {
        case OutputFormat::Json:
            for (const auto& check : checks) {
                const ranking::RankRequest& r = check.request;
                out += "{\"name\":" + JsonString(check.name) +
                       ",\"source\":" + JsonString(tracking::SourceName(r.source)) +
                       ",\"keyword\":" + JsonString(r.keyword) +
                       ",\"listAddress\":" + JsonString(r.listAddress) +
                       ",\"order\":" + JsonString(tracking::OrderName(r.order)) +
                       ",\"match\":" + JsonString(tracking::MatchName(r.match)) +
                       ",\"condition\":" + JsonString(r.condition) +
                       ",\"mode\":" + JsonString(tracking::ModeName(r.mode)) + ",\"pageAsked\":" +
                       JsonString(r.mode == ranking::RankMode::Walk ? "" : r.pageText) +
                       ",\"pagesAsked\":" + Number(tracking::PagesAsked(r)) +
                       ",\"area\":" + JsonString(r.area) + "}\n";
            }
            return out;
        case OutputFormat::Tsv:
            out =
                "name\tsource\tkeyword\tlistAddress\torder\tmatch\tcondition\tmode\tpageAsked"
                "\tpagesAsked\tarea\n";
            for (const auto& check : checks) {
                const ranking::RankRequest& r = check.request;
                out += TsvEscape(check.name) + "\t" + std::string(tracking::SourceName(r.source)) +
                       "\t" + TsvEscape(r.keyword) + "\t" + TsvEscape(r.listAddress) + "\t" +
                       std::string(tracking::OrderName(r.order)) + "\t" +
                       std::string(tracking::MatchName(r.match)) + "\t" + TsvEscape(r.condition) +
                       "\t" + std::string(tracking::ModeName(r.mode)) + "\t" +
                       TsvEscape(r.mode == ranking::RankMode::Walk ? "" : r.pageText) + "\t" +
                       Number(tracking::PagesAsked(r)) + "\t" + TsvEscape(r.area) + "\n";
            }
            return out;
        case OutputFormat::Text:
            break;
    }
    std::vector<std::vector<std::string>> rows{
        {"NAME", "SOURCE", "WORDS OR ADDRESS", "ORDER", "MATCH", "CONDITION", "PAGES", "AREA"}};
    for (const auto& check : checks) {
        const ranking::RankRequest& r = check.request;
        const bool keyword = r.source == ranking::RankSource::KeywordSearch;
        rows.push_back({check.name, std::string(tracking::SourceName(r.source)), RequestText(r),
                        keyword ? std::string(tracking::OrderName(r.order)) : "-",
                        std::string(tracking::MatchName(r.match)), r.condition, PagesText(r),
                        r.area.empty() ? "-" : ranking::DeliveryAreaName(r.area)});
    }
    return TextTable(rows);
}

// An empty path has no store to lock; OpenForCommand is called only to print the "no data folder"
// message.
int RunTracked(const TrackedCommand& command, const ranking::EngineContext& context,
               const std::function<bool()>& interrupted, std::ostream& out, std::ostream& err) {
    const std::filesystem::path path = StorePathFor(command.store);
    if (path.empty()) {
        OpenForCommand(path, false, err);
        return kExitFailed;
    }
    checks::LockedRunRequest request;
    request.store = path;
    request.names = command.names;
    request.wait = command.noWait ? tracking::LockWait::NoWait : tracking::LockWait::Wait;
    // Waiting for the lock ends too when Ctrl-C has been seen.
    request.giveUp = interrupted;
    // Each line goes out, flushed, as its check completes: a run that is
    // killed midway leaves the lines of the checks that ended.
    std::optional<TrackedResultLines> lines;
    bool alerted = false;
    checks::LockedRunEvents events;
    events.readOnly = [&](const StoreStatus& status) {
        err << "velmora-check: the check store can only be read (" << ProblemText(status)
            << "); the checks run, but are not recorded\n";
    };
    events.waiting = [&] {
        err << "velmora-check: another run of the tracked checks is under way; waiting for it "
               "to end\n"
            << std::flush;
    };
    // `lines` is built only here, and the completed handler uses it, so that handler depends on
    // begun having come first.
    events.begun = [&](const std::vector<tracking::TrackedCheck>& checks) {
        lines.emplace(checks, command.format, command.browser);
        out << lines->Header() << std::flush;
    };
    events.page = [&](const tracking::TrackedCheck& check, const ranking::PageValue& page) {
        err << check.name << ": " << ProgressLine(page) << std::flush;
    };
    // Alerts also set `alerted`, which turns the run's exit status into kExitAlert.
    events.completed = [&](const checks::TrackedResult& result, int) {
        if (!result.recorded.ok()) {
            err << "velmora-check: the record of " << result.check.name << " was not kept ("
                << ProblemText(result.recorded) << ")\n"
                << std::flush;
        }
        out << lines->Line(result) << std::flush;
        // One line per alert, for the mail a cron job sends; scripts reading
        // TSV or JSON rows get them on the error stream instead.
        std::ostream& alertsTo = command.format == OutputFormat::Text ? out : err;
        for (const tracking::Alert& alert : result.alerts) {
            alertsTo << "alert: " << result.check.name << ": " << tracking::AlertTextEnglish(alert)
                     << "\n"
                     << std::flush;
            alerted = true;
        }
        // As text the line's note says what to do; TSV and JSON stay rows for scripts.
        const std::string advice = WhatToDo(result.outcome.kind, command.browser);
        if (command.format != OutputFormat::Text &&
            result.outcome.outcome == ranking::Outcome::Failed && !advice.empty()) {
            err << "velmora-check: " << result.check.name << ": " << advice << "\n" << std::flush;
        }
    };
    // Every end except Finished and Stopped returns right away with its own status.
    const checks::LockedRunReport report = checks::RunTrackedChecksLocked(request, context, events);
    switch (report.end) {
        case checks::LockedRunEnd::NoStore:
            err << "velmora-check: the check store cannot be opened or read (" << report.detail
                << ")\n";
            return kExitFailed;
        case checks::LockedRunEnd::UnknownName:
            err << "velmora-check: no tracked check is named '" << report.detail
                << "' (see velmora-check track list)\n";
            return kExitUsage;
        case checks::LockedRunEnd::NoChecks:
            err << "velmora-check: no checks are tracked in " << path.string()
                << "; add one with velmora-check track add\n";
            // Even with no checks, a TSV reader still gets its header, and the run counts as
            // found.
            out << TrackedResultLines({}, command.format).Header() << std::flush;
            return kExitFound;
        case checks::LockedRunEnd::Busy:
            err << "velmora-check: another run of the tracked checks is under way (--no-wait)\n";
            return kExitBusy;
        case checks::LockedRunEnd::NoLock:
            err << "velmora-check: the run lock cannot be taken (" << report.detail << ")\n";
            return kExitFailed;
        case checks::LockedRunEnd::Interrupted:
            err << "velmora-check: interrupted\n";
            return kExitInterrupted;
        case checks::LockedRunEnd::Finished:
        case checks::LockedRunEnd::Stopped:
            break;
    }
    // Checked even after a normal end, so Ctrl-C during the last check still exits 130.
    if (interrupted()) {
        err << "velmora-check: interrupted\n";
        return kExitInterrupted;
    }
    // The summary goes to the error stream in TSV and JSON, so the output stays rows only.
    if (command.format == OutputFormat::Text) {
        out << TrackedRunSummary(report.results) << "\n" << std::flush;
    } else {
        err << "velmora-check: " << TrackedRunSummary(report.results) << "\n" << std::flush;
    }
    // An alert wins over failures: a run with both exits with kExitAlert.
    if (alerted) {
        return kExitAlert;
    }
    return report.AllAnswered() ? kExitFound : kExitFailed;
}

namespace {

// "drop: 10 places	leaves-pages: off	failures: 3 in a row"
std::string AlertRulesText(const tracking::AlertRules& rules) {
    // A setting of zero or less shows as "off".
    const auto rule = [](int value, const std::string& on) {
        return value > 0 ? on : std::string("off");
    };
    return "drop: " + rule(rules.dropPlaces, std::to_string(rules.dropPlaces) + " places") +
           "\tleaves-pages: " +
           rule(rules.leavesPages, "the first " + std::to_string(rules.leavesPages) + " pages") +
           "\tfailures: " +
           rule(rules.failuresInARow, std::to_string(rules.failuresInARow) + " in a row");
}

}  // namespace

// Listing a store that is not there prints an empty listing (the text table's header, the TSV
// header, or nothing for JSON) and does not create the store. Only List opens the store read-only.
int RunTrack(const TrackCommand& command, std::ostream& out, std::ostream& err) {
    const std::filesystem::path path = StorePathFor(command.store);
    if (command.action == TrackAction::List && StoreMissing(path)) {
        out << RenderTrackedChecks({}, command.format);
        return kExitFound;
    }
    tracking::OpenedStore opened = OpenForCommand(path, command.action == TrackAction::List, err);
    if (!opened.store) {
        return kExitFailed;
    }
    StoreStatus status;
    switch (command.action) {
        case TrackAction::List: {
            auto checks = opened.store->TrackedChecks();
            if (checks.ok()) {
                out << RenderTrackedChecks(checks.value, command.format);
                return kExitFound;
            }
            status = checks.status;
            break;
        }
        case TrackAction::Add:
            status = opened.store->AddTracked(command.name, command.request).status;
            break;
        case TrackAction::Remove:
            status = opened.store->RemoveTracked(command.name);
            break;
        // Settings not given keep their stored values, and the store is written only when
        // something changed, so showing the alerts never writes. The resulting rules are printed
        // either way.
        case TrackAction::Alerts: {
            auto found = opened.store->FindTracked(command.name);
            if (!found.ok()) {
                status = found.status;
                break;
            }
            tracking::AlertRules rules = found.value.alerts;
            rules.dropPlaces = command.dropPlaces.value_or(rules.dropPlaces);
            rules.leavesPages = command.leavesPages.value_or(rules.leavesPages);
            rules.failuresInARow = command.failuresInARow.value_or(rules.failuresInARow);
            if (rules != found.value.alerts) {
                status = opened.store->SetTrackedAlerts(command.name, rules);
                if (!status.ok()) {
                    break;
                }
            }
            out << AlertRulesText(rules) << "\n";
            return kExitFound;
        }
        case TrackAction::Rename:
            status = opened.store->RenameTracked(command.name, command.newName);
            // Here the taken name is the new one, so it is the one quoted; other problems,
            // NoSuchName among them, fall through and quote the old name.
            if (status.problem == StoreProblem::NameTaken) {
                err << "velmora-check: " << UsageText(status, command.newName) << "\n";
                return kExitUsage;
            }
            break;
    }
    if (status.ok()) {
        return kExitFound;
    }
    if (IsUsageProblem(status.problem)) {
        err << "velmora-check: " << UsageText(status, command.name) << "\n";
        return kExitUsage;
    }
    err << "velmora-check: the tracked checks cannot be changed (" << ProblemText(status) << ")\n";
    return kExitFailed;
}

namespace {

// Says why the records of the tracked check `name` could not be read; the
// exit status: usage for a name no tracked check has, else failed.
int RecordsUnread(const tracking::StoreStatus& status, const std::string& name, std::ostream& err) {
    // Only NoSuchName counts as usage here; every other problem, EmptyName included, is reported
    // as a failed read.
    if (status.problem == StoreProblem::NoSuchName) {
        err << "velmora-check: " << UsageText(status, name) << "\n";
        return kExitUsage;
    }
    err << "velmora-check: the records cannot be read (" << ProblemText(status) << ")\n";
    return kExitFailed;
}

// The records a history or an export asks for, with the tracked checks that
// name them; the exit status when they cannot be had.
struct NamedRecords {
    std::vector<tracking::CheckRecord> records;
    std::vector<tracking::TrackedCheck> tracked;
};

// `status` is set only when nothing is returned. With no store, a named check cannot exist, so
// that is a usage error; without a name the answer is simply no records, and nothing is created.
std::optional<NamedRecords> ReadRecords(const std::optional<std::string>& store,
                                        const std::optional<std::string>& name,
                                        std::optional<int64_t> since, std::ostream& err,
                                        int& status) {
    const std::filesystem::path path = StorePathFor(store);
    if (StoreMissing(path)) {
        if (name) {
            err << "velmora-check: no tracked check is named '" << *name << "'\n";
            status = kExitUsage;
            return std::nullopt;
        }
        return NamedRecords{};
    }
    tracking::OpenedStore opened = OpenForCommand(path, true, err);
    if (!opened.store) {
        status = kExitFailed;
        return std::nullopt;
    }
    tracking::RecordFilter filter;
    filter.trackedName = name;
    filter.sinceUtc = since;
    auto records = opened.store->Records(filter);
    if (records.ok()) {
        // A failure to read the tracked checks does not fail the command.
        auto tracked = opened.store->TrackedChecks();
        // Without the names the records still go out, their 跟踪名称 empty.
        return NamedRecords{std::move(records.value), tracked.ok()
                                                          ? std::move(tracked.value)
                                                          : std::vector<tracking::TrackedCheck>{}};
    }
    status = RecordsUnread(records.status, name.value_or(""), err);
    return std::nullopt;
}

}  // namespace

namespace {

// Dereferences command.name, so it needs a tracked check's name to have been given. A missing
// store means no such check and gives a usage error.
int RunCompetitors(const HistoryCommand& command, std::ostream& out, std::ostream& err) {
    const std::string& name = *command.name;
    const std::filesystem::path path = StorePathFor(command.store);
    if (StoreMissing(path)) {
        err << "velmora-check: no tracked check is named '" << name << "'\n";
        return kExitUsage;
    }
    tracking::OpenedStore opened = OpenForCommand(path, true, err);
    if (!opened.store) {
        return kExitFailed;
    }
    const auto latest = opened.store->LatestListed(name, 2);
    if (!latest.ok()) {
        return RecordsUnread(latest.status, name, err);
    }
    // No listing yet is only noted; the empty view is still rendered and the exit status is found.
    if (latest.value.empty()) {
        err << "velmora-check: no check of '" << name << "' has listed products yet\n";
    }
    const tracking::CompetitorView view = tracking::CompetitorViewOf(latest.value);
    out << (command.format == tracking::RecordFormat::Json ? tracking::RenderCompetitorsJson(view)
                                                           : tracking::RenderCompetitorsTsv(view))
        << std::flush;
    return kExitFound;
}

}  // namespace

// With --competitors the records are not read at all.
int RunHistory(const HistoryCommand& command, std::ostream& out, std::ostream& err) {
    if (command.competitors) {
        return RunCompetitors(command, out, err);
    }
    int status = kExitFound;
    const auto records = ReadRecords(command.store, command.name, command.sinceUtc, err, status);
    if (!records) {
        return status;
    }
    out << tracking::RenderRecords(records->records, command.format, records->tracked)
        << std::flush;
    return kExitFound;
}

// Nothing goes to standard output; the CSV goes only to the file, and a failed write exits with
// kExitFailed.
int RunExport(const ExportCommand& command, std::ostream& err) {
    int status = kExitFound;
    const auto records = ReadRecords(command.store, command.name, command.sinceUtc, err, status);
    if (!records) {
        return status;
    }
    const std::string csv =
        tracking::RenderRecords(records->records, command.format, records->tracked);
    // A new export is readable by others as any file the seller makes; one
    // that stands keeps its mode, and a link writes the file it names.
    web::AtomicWriteOptions options;
    options.newFileMode = 0644;
    // A folder that is not there is more likely a typo than a wish.
    options.folderMode = 0;
    if (const web::FileWrite written = web::WriteFileAtomically(command.file, csv, options);
        !written.ok) {
        err << "velmora-check: " << command.file << " cannot be written (" << written.reason
            << ")\n";
        return kExitFailed;
    }
    return kExitFound;
}

}  // namespace velmora::cli
