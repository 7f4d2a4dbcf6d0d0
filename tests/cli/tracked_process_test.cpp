// The store's side of velmora-check run as processes against the demo
// marketplace, each test with a store of its own: tracked runs with their
// exit statuses and the run lock, the records read back through history and
// export, and a store that cannot be used.

#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/check_command.h"
#include "demo/catalogue.h"
#include "demo/demo_market.h"
#include "demo/market_router.h"
#include "marketplace_double/fake_marketplace.h"
#include "tests/cli/check_process.h"
#include "tests/support/own_mount_namespace.h"
#include "tests/tracking/store_fixture.h"
#include "tracking/check_store.h"
#include "tracking/csv.h"
#include "tracking/run_lock.h"

namespace velmora::cli {
namespace {

using tracking::testing::FileBytes;
using tracking::testing::ScratchFolder;
using tracking::testing::WriterProcess;

// One flat JSON object: every value as its text (strings unescaped; numbers,
// true, false and null as written). Empty when the line is not such an object.
using JsonObject = std::map<std::string, std::string>;

// Walks the line once with one index `i` that the skip and string lambdas share. A value is either
// a quoted string or the raw text up to the next comma or closing brace, so a nested object or
// array does not come back as one value.
std::optional<JsonObject> ParseFlatObject(const std::string& line) {
    JsonObject object;
    std::size_t i = 0;
    auto skip = [&] {
        while (i < line.size() && line[i] == ' ') {
            ++i;
        }
    };
    auto string = [&]() -> std::optional<std::string> {
        // A string must start at a double quote. Anything else, such as a bare key, makes the
        // whole line fail.
        if (i >= line.size() || line[i] != '"') {
            return std::nullopt;
        }
        std::string text;
        for (++i; i < line.size() && line[i] != '"'; ++i) {
            if (line[i] != '\\') {
                text += line[i];
                continue;
            }
            // A backslash at the very end of the line leaves nothing to escape, so the line is
            // refused.
            if (++i >= line.size()) {
                return std::nullopt;
            }
            switch (line[i]) {
                case 'n':
                    text += '\n';
                    break;
                case 't':
                    text += '\t';
                    break;
                case 'r':
                    text += '\r';
                    break;
                case 'u':  // the control characters are all our output escapes this way
                    // Needs i+1 to i+4 for the four hex digits plus at least one more character,
                    // the closing quote. A shorter tail is refused.
                    if (i + 4 >= line.size()) {
                        return std::nullopt;
                    }
                    text += static_cast<char>(std::stoi(line.substr(i + 1, 4), nullptr, 16));
                    i += 4;
                    break;
                default:
                    text += line[i];
            }
        }
        // Running off the end without a closing quote means the string was never closed.
        if (i >= line.size()) {
            return std::nullopt;
        }
        ++i;
        return text;
    };
    skip();
    // "{}" is refused as well: a key has to follow the opening brace.
    if (i >= line.size() || line[i++] != '{') {
        return std::nullopt;
    }
    for (;;) {
        skip();
        const auto key = string();
        skip();
        if (!key || i >= line.size() || line[i++] != ':') {
            return std::nullopt;
        }
        skip();
        std::optional<std::string> value;
        if (i < line.size() && line[i] == '"') {
            value = string();
        } else {
            const std::size_t end = line.find_first_of(",}", i);
            // end == i is an empty raw value, as in "a":, and a raw value that never meets a comma
            // or brace is refused too.
            if (end == std::string::npos || end == i) {
                return std::nullopt;
            }
            value = line.substr(i, end - i);
            i = end;
        }
        if (!value) {
            return std::nullopt;
        }
        // When a key appears twice, the later value replaces the earlier one.
        object[*key] = *value;
        skip();
        if (i < line.size() && line[i] == ',') {
            ++i;
            continue;
        }
        // The closing brace must be the last character of the line. Even a trailing space makes
        // the line fail.
        if (i < line.size() && line[i] == '}' && i + 1 == line.size()) {
            return object;
        }
        return std::nullopt;
    }
}

// JSON lines, each a flat object; a line that is not one fails the test.
std::vector<JsonObject> ParseJsonLines(const std::string& text) {
    std::vector<JsonObject> objects;
    std::size_t at = 0;
    // A final '\n' adds no empty line, because `at` then equals the size and the loop ends. An
    // empty line in the middle fails the expectation and is left out, so the row count drops.
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        const auto object = ParseFlatObject(line);
        EXPECT_TRUE(object) << "not a JSON object: " << line;
        if (object) {
            objects.push_back(*object);
        }
    }
    return objects;
}

class StoreProcess : public ::testing::Test {
  protected:
    std::string Proxy() const { return "http://127.0.0.1:" + std::to_string(market.Port()); }
    // The store sits in a data folder the fixture does not make. Tests can thus check whether a
    // command created it, and put a directory, pipe or garbage file there first.
    std::filesystem::path Store() const { return folder / "data" / "checks.sqlite3"; }

    ProcessResult Run(const std::vector<std::string>& arguments,
                      const std::function<void(pid_t, const std::string&)>& onError = {}) {
        // Every command in these tests shares this test's store and its demo market.
        return RunCheck(arguments, Proxy(), onError, {{"VELMORA_STORE", Store().string()}});
    }

    // Three tracked checks: on the demo, 找到 is found on page 3 at position
    // 5, 没有 is not on page 1, and 登录 meets a sign-in page.
    void TrackThree() {
        // On the demo, 找到's SKU is on page 3 of 手机壳. Each add must succeed and print nothing.
        for (const auto& arguments : std::vector<std::vector<std::string>>{
                 {"track", "add", "找到", "keyword", "手机壳", "--sku", "100012043978", "--page",
                  "3"},
                 {"track", "add", "没有", "keyword", "手机壳", "--sku", "999999999999"},
                 {"track", "add", "登录", "keyword", "登录", "--sku", "1"}}) {
            const ProcessResult added = Run(arguments);
            ASSERT_EQ(added.status, 0) << added.err;
            ASSERT_TRUE(added.out.empty()) << added.out;
        }
    }

    std::vector<JsonObject> History(const std::vector<std::string>& more = {}) {
        std::vector<std::string> arguments{"history", "--format", "json"};
        // The extra arguments, such as a tracked name or --since, follow --format json. The rows
        // come back in the store's order.
        arguments.insert(arguments.end(), more.begin(), more.end());
        const ProcessResult history = Run(arguments);
        EXPECT_EQ(history.status, 0) << history.err;
        return ParseJsonLines(history.out);
    }

    demo::DemoMarket market;
    ScratchFolder folder;
};

struct TrackedCase {
    const char* name;
    std::vector<std::string> names;  // none: all three
    int status;
    // Also sets the length of both the printed table and the history for the case.
    std::vector<std::string> outcomes;  // of the table, in run order
};

// A failing case names itself.
inline void PrintTo(const TrackedCase& c, std::ostream* os) {
    *os << c.name;
}

class TrackedRun : public StoreProcess, public ::testing::WithParamInterface<TrackedCase> {};

// The names given choose which checks run, and in what order: "没有" before "找到" gives not-found
// then found. The run exits kExitFailed when any check failed, and kExitFound otherwise, even with
// a not-found among them.
TEST_P(TrackedRun, RecordsEveryCheckAndExitsByWhetherAnyFailed) {
    const TrackedCase& c = GetParam();
    TrackThree();
    std::vector<std::string> arguments{"tracked", "--format", "json"};
    arguments.insert(arguments.end(), c.names.begin(), c.names.end());
    const ProcessResult run = Run(arguments);
    EXPECT_EQ(run.status, c.status) << run.err;

    const auto table = ParseJsonLines(run.out);
    ASSERT_EQ(table.size(), c.outcomes.size()) << run.out;
    const auto records = History();
    // The store is new and adding records nothing, so history holds exactly one record for each
    // check run.
    ASSERT_EQ(records.size(), c.outcomes.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(table[i].at("name"));
        EXPECT_EQ(table[i].at("outcome"), c.outcomes[i]);
        EXPECT_EQ(table[i].at("recorded"), "true");
        EXPECT_EQ(records[i].at("frontEnd"), "tracked");
        EXPECT_EQ(records[i].at("outcome"), c.outcomes[i]);
        // Found, not found and failed stay apart: only a found record has a rank.
        if (c.outcomes[i] == "found") {
            EXPECT_EQ(records[i].at("page"), "3");
            EXPECT_EQ(records[i].at("position"), "5");
            // 125 = (3 − 1) × 60 + 5, with the demo's 60 products a page.
            EXPECT_EQ(records[i].at("overallRank"), "125");
            EXPECT_EQ(records[i].at("ad"), "false");
            EXPECT_EQ(records[i].at("condition"), "100012043978");
        } else {
            EXPECT_EQ(records[i].at("overallRank"), "0");
            // Not-found and failed both record rank 0 and ad null, where found records false. This
            // keeps "no product" apart from "a product that is no ad".
            EXPECT_EQ(records[i].at("ad"), "null");
        }
        if (c.outcomes[i] == "failed") {
            EXPECT_EQ(records[i].at("kind"), "sign-in");
            EXPECT_EQ(records[i].at("keyword"), "登录");
        }
        if (c.outcomes[i] == "not-found") {
            EXPECT_EQ(records[i].at("kind"), "products");
            EXPECT_EQ(records[i].at("pageProducts"), "60");
        }
    }
    // One progress line per page, named by the tracked check.
    for (const auto& row : table) {
        // Each progress line starts with the tracked name, so one stderr stream can be told apart
        // by check.
        EXPECT_NE(run.err.find(row.at("name") + ": page "), std::string::npos) << run.err;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TrackedRun,
    ::testing::Values(TrackedCase{"All", {}, kExitFailed, {"found", "not-found", "failed"}},
                      TrackedCase{
                          "FoundAndNotFound", {"没有", "找到"}, kExitFound, {"not-found", "found"}},
                      TrackedCase{"FailedOnly", {"登录"}, kExitFailed, {"failed"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoreProcess, AnUnknownTrackedNameIsBadUsageAndNothingRuns) {
    TrackThree();
    // One unknown name among known ones refuses the whole run before any check, so history stays
    // empty.
    const ProcessResult run = Run({"tracked", "找到", "无此名"});
    EXPECT_EQ(run.status, kExitUsage);
    EXPECT_NE(run.err.find("'无此名'"), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_TRUE(History().empty());
}

// For the mail a cron job sends: an alert line and exit 3 at the check that
// crosses an alert's line, not before and not again after.
TEST_F(StoreProcess, AnAlertPrintsALineAndExits3AtTheCheckThatCrossesItsLine) {
    TrackThree();
    const ProcessResult shown = Run({"track", "alerts", "登录"});
    EXPECT_EQ(shown.status, 0) << shown.err;
    // The default thresholds, before anything is set.
    EXPECT_EQ(shown.out, "drop: 10 places\tleaves-pages: off\tfailures: 3 in a row\n");
    // --drop 0 switches the drop alert off, and failures becomes 2.
    const ProcessResult set = Run({"track", "alerts", "登录", "--failures", "2", "--drop", "0"});
    EXPECT_EQ(set.status, 0) << set.err;
    EXPECT_EQ(set.out, "drop: off\tleaves-pages: off\tfailures: 2 in a row\n");
    for (const char* bad : {"-1", "1001", "2x", ""}) {
        // Each of these is refused as a usage error and leaves the earlier setting in place.
        EXPECT_EQ(Run({"track", "alerts", "登录", "--failures", bad}).status, kExitUsage) << bad;
    }
    EXPECT_EQ(Run({"track", "alerts", "无此名", "--failures", "2"}).status, kExitUsage);

    const ProcessResult first = Run({"tracked", "登录"});
    // A single failure is below the threshold of 2, so there is no alert and the exit is the plain
    // kExitFailed.
    EXPECT_EQ(first.status, kExitFailed) << first.err;
    EXPECT_EQ(first.out.find("alert:"), std::string::npos) << first.out;
    const ProcessResult second = Run({"tracked", "登录"});
    EXPECT_EQ(second.status, kExitAlert) << second.err;
    EXPECT_NE(second.out.find("\nalert: 登录: failed 2 checks in a row\n"), std::string::npos)
        << second.out;
    // As JSON rows for a script, the alert goes to the error stream.
    const ProcessResult third = Run({"tracked", "登录", "--format", "json"});
    EXPECT_EQ(third.status, kExitFailed) << third.err;  // the third failure is not told again
    EXPECT_EQ(third.err.find("alert:"), std::string::npos) << third.err;
    // Raising the threshold does not reset the streak. The fourth failure meets 4 and alerts
    // again.
    ASSERT_EQ(Run({"track", "alerts", "登录", "--failures", "4"}).status, 0);
    const ProcessResult fourth = Run({"tracked", "登录", "--format", "json"});
    EXPECT_EQ(fourth.status, kExitAlert) << fourth.err;
    EXPECT_EQ(fourth.out.find("alert:"), std::string::npos) << fourth.out;
    EXPECT_NE(fourth.err.find("alert: 登录: failed 4 checks in a row\n"), std::string::npos)
        << fourth.err;
}

TEST_F(StoreProcess, TheTextTableHasALinePerCheckAndASummary) {
    TrackThree();
    ASSERT_EQ(
        Run({"track", "add", "很长的名字", "keyword", "手机壳", "--sku", "999999999999"}).status,
        0);
    const ProcessResult run = Run({"tracked", "找到", "很长的名字", "登录"});
    EXPECT_EQ(run.status, kExitFailed) << run.err;
    // The columns are as wide as the names to run and the longest outcome,
    // as a terminal shows them: a Chinese character is two cells wide.
    EXPECT_EQ(run.out.rfind("NAME        OUTCOME    PAGE  POSITION  RANK  NOTE\n", 0), 0u)
        << run.out;
    EXPECT_NE(run.out.find("\n找到        found      3     5         125   "), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\n很长的名字  not-found  1     -         -     not on page 1\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\n登录        failed     1     -         -     sign-in: sign in with "
                           "the window's 登录京东, or add --browser\n"),
              std::string::npos)
        << run.out;
    const std::string summary = "3 checks: 1 found, 1 not found, 1 failed\n";
    ASSERT_GE(run.out.size(), summary.size());
    // The summary must be the last line. It counts each outcome over the three checks run.
    EXPECT_EQ(run.out.substr(run.out.size() - summary.size()), summary) << run.out;
}

struct StreamedCase {
    const char* name;
    const char* format;
    const char* out;  // all a killed run has printed: the first check's line
};

// A failing case names itself.
inline void PrintTo(const StreamedCase& c, std::ostream* os) {
    *os << c.name;
}

class StreamedLines : public StoreProcess, public ::testing::WithParamInterface<StreamedCase> {};

// A run whose second check's page never answers is killed as soon as the
// first check's line is out and the second check is under way: the line was
// written and flushed as its check ended, not with the rest at the end.
TEST_P(StreamedLines, EachCheckIsPrintedAsItEnds) {
    // A FakeMarketplace passes every request to the demo's router, but any request whose target
    // contains "hang" is never answered. So 挂起 stays on its first page for good.
    const StreamedCase& c = GetParam();
    demo::Catalogue catalogue;
    demo::MarketRouter router(catalogue);
    velmora::testing::FakeMarketplace hanging;
    hanging.SetFallback([&](const velmora::testing::ReceivedRequest& request) {
        if (request.target.find("hang") != std::string::npos) {
            velmora::testing::HttpReply silence;
            silence.delivery = velmora::testing::Delivery::NeverAnswer;
            return silence;
        }
        return router.Route(request);
    });
    const Environment store{{"VELMORA_STORE", Store().string()}};
    const std::string proxy = "http://127.0.0.1:" + std::to_string(hanging.Port());
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"track", "add", "没有", "keyword", "手机壳", "--sku", "999999999999"},
             {"track", "add", "挂起", "keyword", "hang", "--sku", "1"}}) {
        ASSERT_EQ(RunCheck(arguments, proxy, {}, store).status, 0);
    }
    // Looks through every request received so far for one asked by the hanging check.
    auto hangingAsked = [&] {
        for (const auto& request : hanging.Requests()) {
            if (request.target.find("hang") != std::string::npos) {
                return true;
            }
        }
        return false;
    };

    bool killed = false;
    const ProcessResult run =
        RunCheck({"tracked", "--format", c.format}, proxy, {}, store,
                 [&](pid_t pid, const std::string& out) {
                     // Called each time standard output grows. It acts only when the output is
                     // exactly the first check's line, and once only.
                     if (killed || out != c.out) {
                         return;
                     }
                     // A generous watchdog, not a timing: the second check's page is asked for.
                     for (int i = 0; i < 600 && !hangingAsked(); ++i) {
                         hanging.WaitForRequests(hanging.Requests().size() + 1,
                                                 std::chrono::milliseconds(100));
                     }
                     EXPECT_TRUE(hangingAsked());
                     // SIGKILL gives the process no chance to flush anything at exit. Whatever
                     // reached the pipe must already have been written when the first check ended.
                     kill(pid, SIGKILL);
                     killed = true;
                 });
    ASSERT_TRUE(killed) << run.out << run.err;
    // RunCheck reports a signal death as 128 plus the signal.
    EXPECT_EQ(run.status, 128 + SIGKILL) << run.err;
    // Exactly the first check's line and nothing more: the second check never ended.
    EXPECT_EQ(run.out, c.out);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, StreamedLines,
    ::testing::Values(
        StreamedCase{"Text", "text",
                     "NAME  OUTCOME    PAGE  POSITION  RANK  NOTE\n"
                     "没有  not-found  1     -         -     not on page 1\n"},
        StreamedCase{"Tsv", "tsv",
                     "name\toutcome\tpage\tposition\toverallRank\tpageProducts\ttitle\tlink"
                     "\tad\tkind\treason\trecorded\n"
                     "没有\tnot-found\t1\t0\t0\t60\t\t\tno\tproducts\t\tyes\n"},
        StreamedCase{"Json", "json",
                     "{\"name\":\"没有\",\"outcome\":\"not-found\",\"page\":1,\"position\":0,"
                     "\"overallRank\":0,\"pageProducts\":60,\"title\":\"\",\"link\":\"\","
                     "\"ad\":false,\"kind\":\"products\",\"reason\":\"\",\"recorded\":true}\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoreProcess, NoWaitExitsBusyWhileAnotherProcessHoldsTheRunLock) {
    TrackThree();
    WriterProcess holder({Store().string(), "--hold-lock"});
    // Reading "locked" makes sure the holder has the lock before the run starts.
    ASSERT_EQ(holder.ReadLine(), "locked");
    // --no-wait gives up at once with kExitBusy, prints nothing to standard output and records
    // nothing.
    const ProcessResult run = Run({"tracked", "--no-wait"});
    EXPECT_EQ(run.status, kExitBusy) << run.err;
    EXPECT_NE(run.err.find("under way"), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
    // Closing the holder's input lets it end, and it must exit 0.
    holder.CloseInput();
    EXPECT_EQ(holder.Wait(), 0);
    EXPECT_TRUE(History().empty());
}

TEST_F(StoreProcess, ASecondRunWaitsForTheFirstAndSaysSoOnce) {
    TrackThree();
    WriterProcess holder({Store().string(), "--hold-lock"});
    ASSERT_EQ(holder.ReadLine(), "locked");
    bool released = false;
    // The lock is released only after the run has said it is waiting, so this run surely found the
    // lock held.
    const ProcessResult run = Run({"tracked", "没有"}, [&](pid_t, const std::string& err) {
        if (!released && err.find("waiting") != std::string::npos) {
            holder.CloseInput();  // the first run ends
            released = true;
        }
    });
    ASSERT_TRUE(released) << run.err;
    // A tracked run without a failed check exits kExitFound, here with one not-found check.
    EXPECT_EQ(run.status, kExitFound) << run.err;
    const auto first = run.err.find("waiting");
    // "waiting" must appear once only, not once per retry.
    EXPECT_EQ(run.err.find("waiting", first + 1), std::string::npos) << run.err;
    EXPECT_EQ(History().size(), 1u);
    EXPECT_EQ(holder.Wait(), 0);
}

TEST_F(StoreProcess, CtrlCWhileWaitingForTheLockStopsCleanly) {
    TrackThree();
    WriterProcess holder({Store().string(), "--hold-lock"});
    ASSERT_EQ(holder.ReadLine(), "locked");
    bool sent = false;
    // Ctrl-C comes while the run waits for the lock, before any check runs, so history stays
    // empty.
    const ProcessResult run = Run({"tracked"}, CtrlCWhenErrorShows("waiting", sent));
    ExpectInterruptedCleanly(run, sent);
    holder.CloseInput();
    EXPECT_EQ(holder.Wait(), 0);
    EXPECT_TRUE(History().empty());
}

TEST_F(StoreProcess, ACheckIsRecordedAndHistoryFiltersByTrackedNameAndDate) {
    TrackThree();
    const ProcessResult check = Run({"keyword", "手机壳", "--sku", "999999999999"});
    EXPECT_EQ(check.status, kExitNotFound) << check.err;
    // The store can be used, so no "not kept" warning appears.
    EXPECT_EQ(check.err.find("not kept"), std::string::npos) << check.err;
    const ProcessResult failed = Run({"keyword", "登录", "--sku", "1"});
    EXPECT_EQ(failed.status, kExitFailed) << failed.err;

    const auto all = History();
    ASSERT_EQ(all.size(), 2u);
    // A one-off check is recorded with frontEnd "check", and the records come back in run order.
    EXPECT_EQ(all[0].at("frontEnd"), "check");
    EXPECT_EQ(all[0].at("outcome"), "not-found");
    EXPECT_EQ(all[1].at("outcome"), "failed");
    EXPECT_EQ(all[1].at("kind"), "sign-in");
    // The tracked check 没有 asks what the first check asked.
    const auto named = History({"没有"});
    ASSERT_EQ(named.size(), 1u);
    EXPECT_EQ(named[0].at("condition"), "999999999999");
    // A since after every record returns nothing, and a UTC instant before both returns both.
    EXPECT_TRUE(History({"--since", "2999-01-01"}).empty());
    EXPECT_EQ(History({"--since", "2000-01-01T00:00Z"}).size(), 2u);

    // An unknown tracked name for history is a usage error that quotes the name.
    const ProcessResult unknown = Run({"history", "无此名"});
    EXPECT_EQ(unknown.status, kExitUsage);
    EXPECT_NE(unknown.err.find("'无此名'"), std::string::npos) << unknown.err;
}

TEST_F(StoreProcess, CompetitorsAreTheProductsAboveTheSellersAtTheLatestTwoChecks) {
    TrackThree();
    // Before any tracked run, only the header row is printed, and stderr says there is no check.
    const ProcessResult none = Run({"history", "找到", "--competitors"});
    EXPECT_EQ(none.status, 0) << none.err;
    EXPECT_EQ(none.out.substr(0, none.out.find('\t')), "movement");
    EXPECT_EQ(std::count(none.out.begin(), none.out.end(), '\n'), 1) << none.out;
    EXPECT_NE(none.err.find("no check"), std::string::npos) << none.err;

    // Page 3 of the demo's 手机壳 has the product at position 5.
    for (int run = 0; run < 2; ++run) {
        const ProcessResult tracked = Run({"tracked", "找到"});
        ASSERT_EQ(tracked.status, 0) << tracked.err;
        const auto rows =
            ParseJsonLines(Run({"history", "找到", "--competitors", "--format", "json"}).out);
        ASSERT_EQ(rows.size(), 4u);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // The four products above position 5 on page 3 rank 120 + 1 through 120 + 4.
            EXPECT_EQ(rows[i].at("rank"), std::to_string(121 + i));
            EXPECT_EQ(rows[i].at("page"), "3");
            EXPECT_EQ(rows[i].at("position"), std::to_string(1 + i));
            // On the first run, every product is "new" with nothing to compare with. On the second
            // run, they are all "same".
            EXPECT_EQ(rows[i].at("movement"), run == 0 ? "new" : "same");
            // The first check has none before it to compare with.
            EXPECT_EQ(rows[i].at("compared_with") == "null", run == 0);
            EXPECT_FALSE(rows[i].at("sku").empty());
            EXPECT_FALSE(rows[i].at("title").empty());
        }
    }
    const ProcessResult tsv = Run({"history", "找到", "--competitors"});
    // The header plus four rows make five lines in the default TSV.
    EXPECT_EQ(std::count(tsv.out.begin(), tsv.out.end(), '\n'), 5) << tsv.out;
}

TEST_F(StoreProcess, ExportWritesTheCsvWithItsByteOrderMarkAndNoTemporaryFile) {
    const ProcessResult check = Run({"keyword", "手机壳", "--sku", "100012043978", "--page", "3"});
    ASSERT_EQ(check.status, kExitFound) << check.err;
    const std::filesystem::path out = folder / "导出" / "排名.csv";
    std::filesystem::create_directories(out.parent_path());
    const ProcessResult run = Run({"export", out.string()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.out.empty());
    // The seller's columns by default; a one-off check has no tracked name.
    const std::string csv = FileBytes(out);
    // The CSV opens with the UTF-8 byte order mark and the seller's column names.
    EXPECT_EQ(
        csv.rfind(std::string(tracking::kUtf8Bom) + "时间,跟踪名称,关键词/类目,条件,结果,", 0), 0u)
        << csv;
    // The empty field after the time is the tracked name, which a one-off check lacks.
    EXPECT_NE(csv.find(",,手机壳,100012043978,找到,3,5,125,否,直接请求,,,"), std::string::npos)
        << csv;
    // Rows end with CRLF.
    EXPECT_NE(csv.find("\r\n"), std::string::npos);
    // The names scripts read, with --columns en.
    const std::filesystem::path script = folder / "导出" / "script.csv";
    ASSERT_EQ(Run({"export", script.string(), "--columns", "en"}).status, 0);
    const std::string en = FileBytes(script);
    EXPECT_EQ(en.rfind(std::string(tracking::kUtf8Bom) + "checkedUtc,checkedLocal,", 0), 0u) << en;
    EXPECT_NE(en.find(",check,keyword,手机壳,,relevance,whole-sku,100012043978,"),
              std::string::npos)
        << en;
    EXPECT_NE(en.find(",found,3,5,125,60,1,"), std::string::npos) << en;
    // The file is removed so the count below also shows that the refused "jp" export wrote
    // nothing. The one file left is 排名.csv, with no temporary file next to it.
    std::filesystem::remove(script);
    EXPECT_EQ(Run({"export", script.string(), "--columns", "jp"}).status, kExitUsage);
    int files = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator(out.parent_path())) {
        ++files;
    }
    EXPECT_EQ(files, 1);

    // A folder that is not there: nothing written, status 2.
    const ProcessResult nowhere = Run({"export", (folder / "无" / "x.csv").string()});
    EXPECT_EQ(nowhere.status, kExitFailed);
    EXPECT_NE(nowhere.err.find("cannot be written"), std::string::npos) << nowhere.err;
}

struct UsageCase {
    const char* name;
    std::vector<std::string> arguments;
    const char* namedInError;
};

// A failing case names itself.
inline void PrintTo(const UsageCase& c, std::ostream* os) {
    *os << c.name;
}

class StoreUsage : public StoreProcess, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(StoreUsage, BadUsageExits64NamingTheArgument) {
    const ProcessResult run = Run(GetParam().arguments);
    EXPECT_EQ(run.status, kExitUsage) << run.err;
    EXPECT_NE(run.err.find(GetParam().namedInError), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
    // Usage is checked before the store is touched, so no store file is created.
    EXPECT_FALSE(std::filesystem::exists(Store()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StoreUsage,
    ::testing::Values(
        UsageCase{"HistoryFormat", {"history", "--format", "xml"}, "'xml'"},
        UsageCase{"HistorySince", {"history", "--since", "昨天"}, "'昨天'"},
        UsageCase{"CompetitorsWithoutName", {"history", "--competitors"}, "NAME"},
        UsageCase{"CompetitorsSince",
                  {"history", "a", "--competitors", "--since", "2024-01-01"},
                  "--since"},
        UsageCase{
            "CompetitorsCsv", {"history", "a", "--competitors", "--format", "csv"}, "tsv or json"},
        UsageCase{"ExportWithoutFile", {"export"}, "FILE"},
        UsageCase{"TrackedOption", {"tracked", "--wait"}, "--wait"},
        UsageCase{"TrackAction", {"track", "edit", "a"}, "'edit'"},
        UsageCase{"TrackAddWithoutCondition", {"track", "add", "a", "keyword", "手机壳"}, "--sku"}),
    [](const auto& info) { return std::string(info.param.name); });

struct UnusableStoreCase {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    const char* out;  // the start of what the check prints
};

// A failing case names itself.
inline void PrintTo(const UnusableStoreCase& c, std::ostream* os) {
    *os << c.name;
}

class UnusableStore : public StoreProcess,
                      public ::testing::WithParamInterface<UnusableStoreCase> {};

TEST_P(UnusableStore, TheCheckStillPrintsItsResultAndExitsWithItsStatus) {
    const UnusableStoreCase& c = GetParam();
    // A directory stands where the store file should be.
    std::filesystem::create_directories(Store());
    const ProcessResult run = Run(c.arguments);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.out.rfind(c.out, 0), 0u) << run.out;
    // The check still prints its result and exits with its own status. It adds that the record was
    // not kept, giving the is-directory reason, and leaves the directory as it was.
    EXPECT_NE(run.err.find("the record of this check was not kept (is-directory"),
              std::string::npos)
        << run.err;
    EXPECT_TRUE(std::filesystem::is_directory(Store()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnusableStore,
    ::testing::Values(
        UnusableStoreCase{"Found",
                          {"keyword", "手机壳", "--sku", "100012043978", "--page", "3"},
                          kExitFound,
                          "found on page 3 at position 5"},
        UnusableStoreCase{
            "NotFound", {"keyword", "手机壳", "--sku", "999999999999"}, kExitNotFound, "not found"},
        UnusableStoreCase{"Failed",
                          {"keyword", "登录", "--sku", "1", "--format", "json"},
                          kExitFailed,
                          "{\"outcome\":\"failed\""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoreProcess, HistoryOfAStoreThatIsNotOneExits2AndOfNoStoreYetPrintsNothing) {
    const ProcessResult none = Run({"history", "--format", "csv"});
    EXPECT_EQ(none.status, 0) << none.err;
    // With no store yet, CSV history prints the byte order mark and the header row only, and
    // creates no store.
    EXPECT_EQ(none.out.rfind(std::string(tracking::kUtf8Bom) + "时间,", 0), 0u);
    // The only newline is the last character, so there is exactly one line.
    EXPECT_EQ(none.out.find('\n'), none.out.size() - 1);
    EXPECT_FALSE(std::filesystem::exists(Store()));

    std::filesystem::create_directories(Store().parent_path());
    // 4096 bytes of one repeated value, which is not a store.
    tracking::testing::WriteBytes(Store(), std::string(4096, '\x5a'));
    const ProcessResult garbage = Run({"history"});
    EXPECT_EQ(garbage.status, kExitFailed);
    EXPECT_TRUE(garbage.out.empty()) << garbage.out;
    EXPECT_NE(garbage.err.find("cannot be opened"), std::string::npos) << garbage.err;
    // The file is left byte for byte as it was: opening it changed nothing.
    EXPECT_EQ(FileBytes(Store()), std::string(4096, '\x5a'));
}

// The store's folder mounted read-only: the tracked checks are listed, the
// records read, and a tracked run runs its checks, saying they are not kept.
TEST_F(StoreProcess, AStoreOnAReadOnlyMountIsReadAndItsChecksRunUnrecorded) {
    TrackThree();
    ASSERT_EQ(Run({"keyword", "手机壳", "--sku", "999999999999"}).status, kExitNotFound);
    const std::filesystem::path data = Store().parent_path();
    const std::vector<std::string> before = tracking::testing::FolderEntries(data);

    const velmora::testing::NamespaceRun run =
        velmora::testing::InOwnMountNamespace([&]() -> std::string {
            if (const std::string error = velmora::testing::BindMount(data, data, true);
                !error.empty()) {
                return "mount failed: " + error;
            }
            const ProcessResult list = Run({"track", "list", "--format", "json"});
            const ProcessResult history = Run({"history", "--format", "json"});
            const ProcessResult tracked = Run({"tracked", "没有", "--format", "json"});
            auto lines = [](const std::string& text) {
                return std::to_string(std::count(text.begin(), text.end(), '\n'));
            };
            auto has = [](const std::string& text, const char* what) {
                return text.find(what) != std::string::npos ? std::string(" yes") : " no";
            };
            return "list " + std::to_string(list.status) + " " + lines(list.out) + "; history " +
                   std::to_string(history.status) + " " + lines(history.out) + "; tracked " +
                   std::to_string(tracked.status) + " " + lines(tracked.out) +
                   has(tracked.out, "\"recorded\":false") +
                   has(tracked.err, "can only be read (read-only: ") +
                   has(tracked.err, "Read-only file system") + has(tracked.err, "not recorded") +
                   "\n" + list.err + history.err + tracked.err;
        });
    // Where a mount namespace cannot be had, the test skips.
    if (!run.skipped.empty()) {
        GTEST_SKIP() << "no mount namespace of its own: " << run.skipped;
    }
    // list gives the three tracked checks and history the one recorded check. The tracked run
    // exits 0 with its single row marked recorded:false and the three stderr phrases.
    EXPECT_EQ(run.output.rfind("list 0 3; history 0 1; tracked 0 1 yes yes yes yes\n", 0), 0u)
        << run.output;
    // The folder's entries are unchanged: nothing, not even a journal, was made there.
    EXPECT_EQ(tracking::testing::FolderEntries(data), before);
    // Outside the mount, history still holds only the earlier check, so the read-only run recorded
    // nothing.
    EXPECT_EQ(History().size(), 1u);
}

struct StoreNotAFileCase {
    const char* name;
    std::vector<std::string> arguments;
    int status;
};

// A failing case names itself.
inline void PrintTo(const StoreNotAFileCase& c, std::ostream* os) {
    *os << c.name;
}

class StoreThatIsAPipe : public StoreProcess,
                         public ::testing::WithParamInterface<StoreNotAFileCase> {};

// A pipe where the store should be is refused by every command before the
// store is opened: nothing blocks on it and nothing is made beside it.
TEST_P(StoreThatIsAPipe, IsRefusedAndLeftAsItWas) {
    const StoreNotAFileCase& c = GetParam();
    std::filesystem::create_directories(Store().parent_path());
    // A FIFO stands where the store should be.
    ASSERT_EQ(mkfifo(Store().c_str(), 0600), 0);
    const ProcessResult run = Run(c.arguments);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(Store().string() + ": a pipe (FIFO), not a file that can hold records"),
              std::string::npos)
        << run.err;
    // The folder holds only the FIFO afterwards. No command created anything beside it.
    EXPECT_EQ(tracking::testing::FolderEntries(Store().parent_path()),
              std::vector<std::string>{Store().filename().string()});
}

INSTANTIATE_TEST_SUITE_P(
    Commands, StoreThatIsAPipe,
    ::testing::Values(
        StoreNotAFileCase{"TrackList", {"track", "list"}, kExitFailed},
        StoreNotAFileCase{
            "TrackAdd", {"track", "add", "a", "keyword", "手机壳", "--sku", "1"}, kExitFailed},
        StoreNotAFileCase{"History", {"history"}, kExitFailed},
        StoreNotAFileCase{"Tracked", {"tracked"}, kExitFailed},
        StoreNotAFileCase{"Check", {"keyword", "手机壳", "--sku", "999999999999"}, kExitNotFound}),
    [](const auto& info) { return std::string(info.param.name); });

// As root, a store named /dev/null made /dev/null-journal. The null device
// here is one of our own, so that a store opened on it would leave its
// journal in the test's folder and not in /dev; by its name and through a link.
TEST_F(StoreProcess, ANullDeviceAsTheStoreIsRefused) {
    const std::filesystem::path device = folder / "devices" / "null";
    std::filesystem::create_directories(device.parent_path());
    // Making a device needs privilege. Without it the test skips.
    if (mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
        GTEST_SKIP() << "this process cannot make a device: " << std::strerror(errno);
    }
    const std::filesystem::path link = folder / "devices" / "checks.sqlite3";
    std::filesystem::create_symlink(device, link);
    // Refused both by the device's own path and through the symbolic link. The message names the
    // path as given.
    for (const std::filesystem::path& store : {device, link}) {
        const ProcessResult run = Run(
            {"track", "add", "a", "keyword", "手机壳", "--sku", "1", "--store", store.string()});
        EXPECT_EQ(run.status, kExitFailed) << run.err;
        EXPECT_NE(
            run.err.find(store.string() + ": a character device, not a file that can hold records"),
            std::string::npos)
            << run.err;
    }
    // Only the device and the link are in the folder, with no journal made beside them. The test's
    // usual store was never created.
    EXPECT_EQ(tracking::testing::FolderEntries(device.parent_path()),
              (std::vector<std::string>{"checks.sqlite3", "null"}));
    EXPECT_FALSE(std::filesystem::exists(Store()));
}

TEST_F(StoreProcess, TrackedChecksAreListedRenamedAndRemoved) {
    TrackThree();
    EXPECT_EQ(Run({"track", "rename", "没有", "不在"}).status, 0);
    // Renaming to a name already taken is a usage error that quotes that name.
    const ProcessResult taken = Run({"track", "rename", "不在", "找到"});
    EXPECT_EQ(taken.status, kExitUsage);
    EXPECT_NE(taken.err.find("'找到'"), std::string::npos) << taken.err;
    EXPECT_EQ(Run({"track", "remove", "登录"}).status, 0);
    // Removing a name a second time is a usage error, since it is no longer there.
    const ProcessResult gone = Run({"track", "remove", "登录"});
    EXPECT_EQ(gone.status, kExitUsage);
    EXPECT_NE(gone.err.find("'登录'"), std::string::npos) << gone.err;
    const ProcessResult list = Run({"track", "list", "--format", "json"});
    EXPECT_EQ(list.status, 0) << list.err;
    const auto checks = ParseJsonLines(list.out);
    ASSERT_EQ(checks.size(), 2u);
    // The list keeps the order the checks were added in, and the renamed check keeps its place and
    // its condition.
    EXPECT_EQ(checks[0].at("name"), "找到");
    EXPECT_EQ(checks[0].at("pageAsked"), "3");
    EXPECT_EQ(checks[1].at("name"), "不在");
    EXPECT_EQ(checks[1].at("condition"), "999999999999");
}

}  // namespace
}  // namespace velmora::cli
