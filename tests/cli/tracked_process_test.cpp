// The store's side of velmora-check run as processes against the demo
// marketplace, each test with a store of its own: tracked runs with their
// exit statuses and the run lock, the records read back through history and
// export, and a store that cannot be used.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli/check_command.h"
#include "demo/demo_market.h"
#include "tests/cli/check_process.h"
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

std::optional<JsonObject> ParseFlatObject(const std::string& line) {
    JsonObject object;
    std::size_t i = 0;
    auto skip = [&] {
        while (i < line.size() && line[i] == ' ') {
            ++i;
        }
    };
    auto string = [&]() -> std::optional<std::string> {
        if (i >= line.size() || line[i] != '"') {
            return std::nullopt;
        }
        std::string text;
        for (++i; i < line.size() && line[i] != '"'; ++i) {
            if (line[i] != '\\') {
                text += line[i];
                continue;
            }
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
        if (i >= line.size()) {
            return std::nullopt;
        }
        ++i;
        return text;
    };
    skip();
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
            if (end == std::string::npos || end == i) {
                return std::nullopt;
            }
            value = line.substr(i, end - i);
            i = end;
        }
        if (!value) {
            return std::nullopt;
        }
        object[*key] = *value;
        skip();
        if (i < line.size() && line[i] == ',') {
            ++i;
            continue;
        }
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
    std::filesystem::path Store() const { return folder / "data" / "checks.sqlite3"; }

    ProcessResult Run(const std::vector<std::string>& arguments,
                      const std::function<void(pid_t, const std::string&)>& onError = {}) {
        return RunCheck(arguments, Proxy(), onError, {{"VELMORA_STORE", Store().string()}});
    }

    // Three tracked checks: on the demo, 找到 is found on page 3 at position
    // 5, 没有 is not on page 1, and 登录 meets a sign-in page.
    void TrackThree() {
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
    std::vector<std::string> outcomes;  // of the table, in run order
};

class TrackedRun : public StoreProcess, public ::testing::WithParamInterface<TrackedCase> {};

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
            EXPECT_EQ(records[i].at("overallRank"), "125");
            EXPECT_EQ(records[i].at("ad"), "false");
            EXPECT_EQ(records[i].at("condition"), "100012043978");
        } else {
            EXPECT_EQ(records[i].at("overallRank"), "0");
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
    const ProcessResult run = Run({"tracked", "找到", "无此名"});
    EXPECT_EQ(run.status, kExitUsage);
    EXPECT_NE(run.err.find("'无此名'"), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_TRUE(History().empty());
}

TEST_F(StoreProcess, TheTextTableHasALinePerCheck) {
    TrackThree();
    const ProcessResult run = Run({"tracked", "找到", "登录"});
    EXPECT_EQ(run.status, kExitFailed) << run.err;
    // Columns line up as a terminal shows them: a Chinese character is two cells wide.
    EXPECT_EQ(run.out.rfind("NAME  OUTCOME  PAGE  POSITION  RANK  NOTE\n", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("\n找到  found    3     5         125   "), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\n登录  failed   1     -         -     sign-in: sign in with the "
                           "window's 登录京东, or add --browser\n"),
              std::string::npos)
        << run.out;
}

TEST_F(StoreProcess, NoWaitExitsBusyWhileAnotherProcessHoldsTheRunLock) {
    TrackThree();
    WriterProcess holder({Store().string(), "--hold-lock"});
    ASSERT_EQ(holder.ReadLine(), "locked");
    const ProcessResult run = Run({"tracked", "--no-wait"});
    EXPECT_EQ(run.status, kExitBusy) << run.err;
    EXPECT_NE(run.err.find("under way"), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
    holder.CloseInput();
    EXPECT_EQ(holder.Wait(), 0);
    EXPECT_TRUE(History().empty());
}

TEST_F(StoreProcess, ASecondRunWaitsForTheFirstAndSaysSoOnce) {
    TrackThree();
    WriterProcess holder({Store().string(), "--hold-lock"});
    ASSERT_EQ(holder.ReadLine(), "locked");
    bool released = false;
    const ProcessResult run = Run({"tracked", "没有"}, [&](pid_t, const std::string& err) {
        if (!released && err.find("waiting") != std::string::npos) {
            holder.CloseInput();  // the first run ends
            released = true;
        }
    });
    ASSERT_TRUE(released) << run.err;
    EXPECT_EQ(run.status, kExitFound) << run.err;
    const auto first = run.err.find("waiting");
    EXPECT_EQ(run.err.find("waiting", first + 1), std::string::npos) << run.err;
    EXPECT_EQ(History().size(), 1u);
    EXPECT_EQ(holder.Wait(), 0);
}

TEST_F(StoreProcess, CtrlCWhileWaitingForTheLockStopsCleanly) {
    TrackThree();
    WriterProcess holder({Store().string(), "--hold-lock"});
    ASSERT_EQ(holder.ReadLine(), "locked");
    bool sent = false;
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
    EXPECT_EQ(check.err.find("not kept"), std::string::npos) << check.err;
    const ProcessResult failed = Run({"keyword", "登录", "--sku", "1"});
    EXPECT_EQ(failed.status, kExitFailed) << failed.err;

    const auto all = History();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].at("frontEnd"), "check");
    EXPECT_EQ(all[0].at("outcome"), "not-found");
    EXPECT_EQ(all[1].at("outcome"), "failed");
    EXPECT_EQ(all[1].at("kind"), "sign-in");
    // The tracked check 没有 asks what the first check asked.
    const auto named = History({"没有"});
    ASSERT_EQ(named.size(), 1u);
    EXPECT_EQ(named[0].at("condition"), "999999999999");
    EXPECT_TRUE(History({"--since", "2999-01-01"}).empty());
    EXPECT_EQ(History({"--since", "2000-01-01T00:00Z"}).size(), 2u);

    const ProcessResult unknown = Run({"history", "无此名"});
    EXPECT_EQ(unknown.status, kExitUsage);
    EXPECT_NE(unknown.err.find("'无此名'"), std::string::npos) << unknown.err;
}

TEST_F(StoreProcess, ExportWritesTheCsvWithItsByteOrderMarkAndNoTemporaryFile) {
    const ProcessResult check = Run({"keyword", "手机壳", "--sku", "100012043978", "--page", "3"});
    ASSERT_EQ(check.status, kExitFound) << check.err;
    const std::filesystem::path out = folder / "导出" / "排名.csv";
    std::filesystem::create_directories(out.parent_path());
    const ProcessResult run = Run({"export", out.string()});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.out.empty());
    const std::string csv = FileBytes(out);
    EXPECT_EQ(csv.rfind(std::string(tracking::kUtf8Bom) + "checkedUtc,checkedLocal,", 0), 0u)
        << csv;
    EXPECT_NE(csv.find(",check,keyword,手机壳,,relevance,whole-sku,100012043978,"),
              std::string::npos)
        << csv;
    EXPECT_NE(csv.find(",found,3,5,125,60,1,"), std::string::npos) << csv;
    EXPECT_NE(csv.find("\r\n"), std::string::npos);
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

class StoreUsage : public StoreProcess, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(StoreUsage, BadUsageExits64NamingTheArgument) {
    const ProcessResult run = Run(GetParam().arguments);
    EXPECT_EQ(run.status, kExitUsage) << run.err;
    EXPECT_NE(run.err.find(GetParam().namedInError), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_FALSE(std::filesystem::exists(Store()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StoreUsage,
    ::testing::Values(
        UsageCase{"HistoryFormat", {"history", "--format", "xml"}, "'xml'"},
        UsageCase{"HistorySince", {"history", "--since", "昨天"}, "'昨天'"},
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

class UnusableStore : public StoreProcess,
                      public ::testing::WithParamInterface<UnusableStoreCase> {};

TEST_P(UnusableStore, TheCheckStillPrintsItsResultAndExitsWithItsStatus) {
    const UnusableStoreCase& c = GetParam();
    std::filesystem::create_directories(Store());
    const ProcessResult run = Run(c.arguments);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(run.out.rfind(c.out, 0), 0u) << run.out;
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
    EXPECT_EQ(none.out.rfind(std::string(tracking::kUtf8Bom) + "checkedUtc,", 0), 0u);
    EXPECT_EQ(none.out.find('\n'), none.out.size() - 1);
    EXPECT_FALSE(std::filesystem::exists(Store()));

    std::filesystem::create_directories(Store().parent_path());
    tracking::testing::WriteBytes(Store(), std::string(4096, '\x5a'));
    const ProcessResult garbage = Run({"history"});
    EXPECT_EQ(garbage.status, kExitFailed);
    EXPECT_TRUE(garbage.out.empty()) << garbage.out;
    EXPECT_NE(garbage.err.find("cannot be opened"), std::string::npos) << garbage.err;
    EXPECT_EQ(FileBytes(Store()), std::string(4096, '\x5a'));
}

TEST_F(StoreProcess, TrackedChecksAreListedRenamedAndRemoved) {
    TrackThree();
    EXPECT_EQ(Run({"track", "rename", "没有", "不在"}).status, 0);
    const ProcessResult taken = Run({"track", "rename", "不在", "找到"});
    EXPECT_EQ(taken.status, kExitUsage);
    EXPECT_NE(taken.err.find("'找到'"), std::string::npos) << taken.err;
    EXPECT_EQ(Run({"track", "remove", "登录"}).status, 0);
    const ProcessResult gone = Run({"track", "remove", "登录"});
    EXPECT_EQ(gone.status, kExitUsage);
    EXPECT_NE(gone.err.find("'登录'"), std::string::npos) << gone.err;
    const ProcessResult list = Run({"track", "list", "--format", "json"});
    EXPECT_EQ(list.status, 0) << list.err;
    const auto checks = ParseJsonLines(list.out);
    ASSERT_EQ(checks.size(), 2u);
    EXPECT_EQ(checks[0].at("name"), "找到");
    EXPECT_EQ(checks[0].at("pageAsked"), "3");
    EXPECT_EQ(checks[1].at("name"), "不在");
    EXPECT_EQ(checks[1].at("condition"), "999999999999");
}

}  // namespace
}  // namespace velmora::cli
