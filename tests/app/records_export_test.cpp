// Records saved from the window: the very file velmora-check export writes.
#include "app/records_export.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <sstream>
#include <thread>
#include <tuple>

#include "app/export_records_dialog.h"
#include "app/worker_launcher.h"
#include "cli/store_commands.h"
#include "tests/tracking/store_fixture.h"

namespace velmora::app {
namespace {

namespace fs = std::filesystem;
using tracking::testing::FileBytes;
using tracking::testing::FoundRecord;
using tracking::testing::ScratchFolder;

constexpr int64_t kDay = 86400;
constexpr int64_t kStart = 1714521600;  // 2024-05-01T00:00:00Z

// Fixture for the export tests: a scratch store with one tracked check and four records at kStart
// and the three days after it, plus save-dialog hooks that log each proposed path and answer with
// answer_, where an unset answer_ means the dialog was closed.
class RecordsExportTest : public ::testing::Test {
  protected:
    RecordsExportTest() {
        // Open creates the store in the scratch data folder. The constructor uses EXPECT because
        // gtest's fatal ASSERT macros cannot be used in a constructor; a failure is reported and
        // the steps below still run.
        auto opened = tracking::CheckStore::Open(Store());
        EXPECT_TRUE(opened.store);
        // Only 手机壳 is registered as a tracked check, so a filter on 数据线 or on any other name finds
        // no tracked entry.
        ranking::RankRequest phone = FoundRecord(0, 1).request;
        EXPECT_TRUE(opened.store->AddTracked("手机壳", phone).ok());
        // The OneTracked case keeps 3 of these 4 records, one per day from kStart. The second and
        // third texts hold a comma, quotes, a newline and a leading '='. Comparing bytes with the
        // command's file therefore also covers how such cells are written.
        std::vector<tracking::CheckRecord> records{
            FoundRecord(kStart, 75),
            FoundRecord(kStart + kDay, 61, "手机壳", "标题, with \"quotes\"\nand a line"),
            FoundRecord(kStart + 2 * kDay, 3, "数据线", "=cmd|' /C calc'!A0"),
            FoundRecord(kStart + 3 * kDay, 130),
        };
        EXPECT_TRUE(opened.store->RecordAll(records).ok());
        // The folder is not created here, so the first export must create it.
        dialogs_.documentsFolder = scratch_ / "Documents";
        // Each dialog call is recorded, so a test can count the calls and check the proposed
        // folder; returning an empty answer_ is how a test closes the dialog.
        dialogs_.choosePath = [this](const SaveDialogRequest& request) {
            proposed_.push_back(request.proposed);
            return answer_;
        };
        // Failure messages are collected rather than shown, so tests can assert on how many there
        // were and on their wording.
        dialogs_.showFailure = [this](QWidget*, const std::string& text) {
            failures_.push_back(text);
        };
    }

    fs::path Store() const { return scratch_ / "data" / "checks.sqlite3"; }

    // Runs an export as the window does, its file written on a worker, and
    // waits for its end on this thread; Cancelled when no run started.
    RecordsExport Export(const fs::path& store, const tracking::RecordFilter& filter,
                         std::string_view suggestedName,
                         ExportHooks::StartWorker startWorker = nullptr) {
        web::CancelSource cancel;
        WorkerLauncher workers(cancel);
        QObject receiver;
        std::optional<RecordsExport> ended;
        ExportHooks hooks;
        hooks.receiver = &receiver;
        // By default the routine runs on a WorkerLauncher thread. A caller may pass its own
        // starter to observe whether any worker was started at all.
        hooks.startWorker =
            startWorker ? std::move(startWorker) : [&workers](std::function<void()> routine) {
                return workers.Start(std::move(routine));
            };
        // Every progress report is appended in the order it arrives, so a test can check both the
        // first and the last step.
        hooks.progress = [this](std::size_t written, std::size_t total) {
            progress_.emplace_back(written, total);
        };
        // ended is set only by this hook; the loop below keeps processing this thread's events
        // until it is set or the watchdog expires.
        hooks.finished = [&ended](const RecordsExport& result) { ended = result; };
        const auto run = ExportRecordsWithDialog(nullptr, preferences_, store, filter,
                                                 suggestedName, dialogs_, std::move(hooks));
        // No run object means the export never started, for example because the dialog was closed;
        // the default RecordsExport returned here is what the closing test expects to be
        // Cancelled.
        if (!run) {
            return {};
        }
        // Kept in runs_ so each run object lives as long as the fixture, not just as long as this
        // helper.
        runs_.push_back(run);
        // A watchdog, not a timing: a broken export fails here instead of hanging.
        QElapsedTimer watchdog;
        watchdog.start();
        // Events are processed in 20 ms slices for at most 60 s.
        while (!ended && watchdog.elapsed() < 60000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        // The worker is joined before returning because the hooks capture receiver, ended and
        // workers by reference, and all three are locals of this helper.
        workers.StopAndJoin();
        run->Forget();
        EXPECT_TRUE(ended.has_value()) << "the export never ended";
        // After a timeout the EXPECT above has already failed, and a default result is returned so
        // that the caller's assertions fail instead of reading an empty optional.
        return ended.value_or(RecordsExport{});
    }

    // What `velmora-check export` writes for the same choice.
    std::string CommandExport(const std::optional<std::string>& name, std::optional<int64_t> since,
                              const fs::path& store) {
        // The command writes to the same by-command.csv on every call, using the same name and
        // since choices as the window.
        cli::ExportCommand command;
        command.file = (scratch_ / "by-command.csv").string();
        command.name = name;
        command.sinceUtc = since;
        command.store = store.string();
        std::ostringstream err;
        // If the command exits with a nonzero code, its error stream is printed with the failure.
        EXPECT_EQ(cli::RunExport(command, err), 0) << err.str();
        return FileBytes(command.file);
    }

    ScratchFolder scratch_;
    SaveDialogs dialogs_;
    Preferences preferences_;
    std::optional<fs::path> answer_;
    std::vector<fs::path> proposed_;
    std::vector<std::string> failures_;
    std::vector<std::pair<std::size_t, std::size_t>> progress_;
    std::vector<std::shared_ptr<RecordsExportRun>> runs_;
};

// A filter case holds its printed name, the optional tracked name and start time, and how many of
// the four fixture records the case must keep.
struct FilterCase {
    const char* name;
    std::optional<std::string> tracked;
    std::optional<int64_t> since;
    size_t records;
};

// gtest prints the case by its name instead of by its raw bytes.
void PrintTo(const FilterCase& c, std::ostream* os) {
    *os << c.name;
}

class RecordsExportFilter : public RecordsExportTest,
                            public ::testing::WithParamInterface<FilterCase> {};

TEST_P(RecordsExportFilter, WritesTheBytesOfTheCommandsExport) {
    const FilterCase& c = GetParam();
    tracking::RecordFilter filter;
    filter.trackedName = c.tracked;
    filter.sinceUtc = c.since;
    answer_ = scratch_ / "Documents" / "from-window.csv";
    // The store's bytes are taken before the export, to show afterwards that the export only read
    // it.
    const std::string before = FileBytes(Store());

    // A fixed date keeps the suggested name independent of the day the test runs.
    const RecordsExport result =
        Export(Store(), filter, SuggestedRecordsFileName(filter, QDate(2024, 5, 9)));

    ASSERT_EQ(result.state, RecordsExport::State::Saved) << result.statusText;
    EXPECT_EQ(result.records, c.records);
    // The file saved through the window must be byte-identical to the one the command writes for
    // the same filter.
    EXPECT_EQ(FileBytes(*answer_), CommandExport(c.tracked, c.since, Store()));
    EXPECT_EQ(result.statusText,
              "已导出 " + std::to_string(c.records) + " 行到 " + answer_->string());
    EXPECT_TRUE(failures_.empty());
    EXPECT_EQ(FileBytes(Store()), before);  // opened read-only
    ASSERT_EQ(proposed_.size(), 1u);
    EXPECT_EQ(proposed_[0].parent_path(), scratch_ / "Documents");
    // Told as rows written of all, ending with every row.
    ASSERT_FALSE(progress_.empty());
    EXPECT_EQ(progress_.back(), std::make_pair(c.records, c.records));
    // The folder is remembered for the next export.
    EXPECT_EQ(preferences_.Get(kExportSection, kExportFolderKey, ""),
              (scratch_ / "Documents").string());
}

// All keeps 4 records. OneTracked keeps 3, every record except the 数据线 one. Since kStart + kDay
// drops only the record at kStart, which leaves 3.
INSTANTIATE_TEST_SUITE_P(Filters, RecordsExportFilter,
                         ::testing::Values(FilterCase{"All", std::nullopt, std::nullopt, 4},
                                           FilterCase{"OneTracked", "手机壳", std::nullopt, 3},
                                           FilterCase{"Since", std::nullopt, kStart + kDay, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecordsExportTest, ADateRangeKeepsTheRecordsBetween) {
    answer_ = scratch_ / "range.csv";
    const auto result =
        Export(Store(), tracking::RecordFilter::Between(kStart + kDay, kStart + 3 * kDay), "r.csv");
    ASSERT_EQ(result.state, RecordsExport::State::Saved);
    EXPECT_EQ(result.records, 2u);
    std::vector<tracking::TrackedCheck> tracked;
    // The expected bytes come from reading the same records and rendering them as seller CSV with
    // the tracked checks.
    const auto records = ReadRecordsForExport(
        Store(), tracking::RecordFilter::Between(kStart + kDay, kStart + 3 * kDay), &tracked);
    EXPECT_FALSE(tracked.empty());
    EXPECT_EQ(FileBytes(*answer_),
              tracking::RenderRecords(records.value, tracking::RecordFormat::SellerCsv, tracked));
}

// The dialog asks before anything is read, so an export that finds nothing
// or cannot read the store says so after it, and writes no file.
TEST_F(RecordsExportTest, NoRecordsWritesNoFile) {
    answer_ = scratch_ / "Documents" / "none.csv";
    const auto result =
        Export(Store(), tracking::RecordFilter::Between(kStart + 9 * kDay, {}), "r.csv");
    EXPECT_EQ(result.state, RecordsExport::State::NoRecords);
    EXPECT_EQ(result.statusText, "没有要导出的排名记录");
    // A store path that does not exist also reports NoRecords, not StoreFailed.
    const auto missing = Export(scratch_ / "none.sqlite3", {}, "r.csv");
    EXPECT_EQ(missing.state, RecordsExport::State::NoRecords);
    EXPECT_FALSE(fs::exists(scratch_ / "none.sqlite3"));  // reading creates no store
    EXPECT_FALSE(fs::exists(*answer_));
    EXPECT_TRUE(failures_.empty());
}

TEST_F(RecordsExportTest, AStoreThatCannotBeReadIsToldAndNoFileIsWritten) {
    answer_ = scratch_ / "Documents" / "r.csv";
    // A file of 4096 identical bytes cannot be opened as a database.
    tracking::testing::WriteBytes(scratch_ / "damaged.sqlite3", std::string(4096, '\x5A'));
    const auto damaged = Export(scratch_ / "damaged.sqlite3", {}, "r.csv");
    EXPECT_EQ(damaged.state, RecordsExport::State::StoreFailed);
    // A tracked name with no tracked check counts as a store failure with its own message, unlike
    // a filter that merely matches nothing.
    const auto unknown = Export(Store(), tracking::RecordFilter::OfTracked("没有这个"), "r.csv");
    EXPECT_EQ(unknown.state, RecordsExport::State::StoreFailed);
    EXPECT_FALSE(fs::exists(*answer_));
    // The failures arrive in order: the damaged store first, the unknown name second.
    ASSERT_EQ(failures_.size(), 2u);
    EXPECT_NE(failures_[0].find("已损坏"), std::string::npos) << failures_[0];
    EXPECT_NE(failures_[1].find("没有名为“没有这个”的跟踪查询"), std::string::npos) << failures_[1];
}

TEST_F(RecordsExportTest, ClosingTheSaveDialogStartsNothing) {
    bool started = false;
    // The starter only notes that it was called. With answer_ unset the dialog returns no path, so
    // the starter must never be called.
    const auto result = Export(Store(), {}, "r.csv", [&started](std::function<void()>) {
        started = true;
        return true;
    });
    EXPECT_EQ(result.state, RecordsExport::State::Cancelled);
    EXPECT_FALSE(started);
    EXPECT_EQ(proposed_.size(), 1u);
}

// The seller's cancel, taken before the worker writes: the file already at
// the chosen place keeps its bytes, no other file appears, and the status
// says so. The worker is held until the cancel is in, so this is no race.
TEST_F(RecordsExportTest, ACancelledExportLeavesNoFileAndSaysSo) {
    answer_ = scratch_ / "Documents" / "kept.csv";
    // A file already at the chosen path shows that a cancelled export neither replaces nor
    // truncates it.
    tracking::testing::WriteBytes(*answer_, "the seller's own file\n");
    std::function<void()> held;
    QObject receiver;
    std::optional<RecordsExport> ended;
    ExportHooks hooks;
    hooks.receiver = &receiver;
    // The routine is held instead of run, so the cancel below is in place before any writing
    // starts.
    hooks.startWorker = [&held](std::function<void()> routine) {
        held = std::move(routine);
        return true;
    };
    hooks.finished = [&ended](const RecordsExport& result) { ended = result; };
    const auto run =
        ExportRecordsWithDialog(nullptr, preferences_, Store(), {}, "r.csv", dialogs_, hooks);
    ASSERT_TRUE(run && held);
    run->Cancel();
    // The held routine runs on a real thread and is joined; the events processed afterwards
    // deliver the finished hook.
    std::thread worker(held);
    worker.join();
    QElapsedTimer watchdog;
    watchdog.start();
    while (!ended && watchdog.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    run->Forget();
    ASSERT_TRUE(ended.has_value());
    EXPECT_EQ(ended->state, RecordsExport::State::Stopped);
    EXPECT_EQ(ended->statusText, "已取消导出排名记录，没有保存文件");
    EXPECT_EQ(FileBytes(*answer_), "the seller's own file\n");
    // Exactly one entry in the folder means no temporary or partial file was left beside kept.csv.
    EXPECT_EQ(
        std::distance(fs::directory_iterator(answer_->parent_path()), fs::directory_iterator()), 1);
    EXPECT_TRUE(failures_.empty());
    // Nothing was saved, so no folder is remembered.
    EXPECT_EQ(preferences_.Get(kExportSection, kExportFolderKey, ""), "");
}

// The worker's part on its own: progress is rows written of all, and a cancel
// between rows stops before the file.
TEST_F(RecordsExportTest, ProgressCountsRowsAndACancelBetweenRowsWritesNothing) {
    // The same writer serves both runs below.
    AtomicFileWriter writer;
    std::vector<std::pair<std::size_t, std::size_t>> steps;
    ExportSteps watch;
    watch.progress = [&steps](std::size_t written, std::size_t total) {
        steps.emplace_back(written, total);
    };
    const auto saved = WriteRecordsExport(Store(), {}, scratch_ / "all.csv", writer, watch);
    ASSERT_EQ(saved.state, RecordsExport::State::Saved);
    // The first step, (0, 0), comes while the records are still being read and their total is
    // unknown.
    EXPECT_EQ(steps.front(), std::make_pair(std::size_t{0}, std::size_t{0}));  // reading
    EXPECT_EQ(steps.back(), std::make_pair(std::size_t{4}, std::size_t{4}));

    int asked = 0;
    // The first check sees asked = 1 and returns false; every later check returns true. The run
    // therefore gets past reading and stops at its first check between rows.
    watch.cancelled = [&asked] { return ++asked > 1; };  // once the rows are under way
    const auto stopped = WriteRecordsExport(Store(), {}, scratch_ / "none.csv", writer, watch);
    EXPECT_EQ(stopped.state, RecordsExport::State::Stopped);
    EXPECT_FALSE(fs::exists(scratch_ / "none.csv"));
}

TEST_F(RecordsExportTest, TheSuggestedNameSaysWhatIsInIt) {
    // With no filter, the name is a fixed prefix, the ISO date and .csv.
    EXPECT_EQ(SuggestedRecordsFileName({}, QDate(2024, 5, 9)), "排名记录-2024-05-09.csv");
    // The slash and the colon in the tracked name each become an underscore and the space stays,
    // so "壳/膜: 新" turns into "壳_膜_ 新".
    EXPECT_EQ(
        SuggestedRecordsFileName(tracking::RecordFilter::OfTracked("壳/膜: 新"), QDate(2024, 5, 9)),
        "排名记录-壳_膜_ 新-2024-05-09.csv");
}

// RecordFilter is compared through its three fields as a tuple, which gtest can both compare and
// print.
std::tuple<std::optional<std::string>, std::optional<int64_t>, std::optional<int64_t>> Fields(
    const tracking::RecordFilter& filter) {
    return {filter.trackedName, filter.sinceUtc, filter.untilUtc};
}

TEST(ExportRecordsDialogTest, TheChoiceBecomesTheFilter) {
    ExportRecordsDialog dialog({"手机壳", "数据线"}, QDate(2024, 5, 9));
    // A fresh dialog means all records, and the tracked list is disabled until one-tracked is
    // chosen.
    EXPECT_EQ(Fields(dialog.Filter()), Fields(tracking::RecordFilter{}));
    EXPECT_FALSE(dialog.trackedList()->isEnabled());

    dialog.oneTracked()->setChecked(true);
    // Index 1 picks the second name passed to the constructor, 数据线.
    dialog.trackedList()->setCurrentIndex(1);
    EXPECT_TRUE(dialog.trackedList()->isEnabled());
    EXPECT_EQ(Fields(dialog.Filter()), Fields(tracking::RecordFilter::OfTracked("数据线")));

    // Choosing the date range disables the list again, and the resulting filter carries no tracked
    // name.
    dialog.dateRange()->setChecked(true);
    dialog.fromDate()->setDate(QDate(2024, 5, 1));
    dialog.toDate()->setDate(QDate(2024, 5, 3));
    EXPECT_FALSE(dialog.trackedList()->isEnabled());
    // Both days included: from the first one's midnight to the day after the last.
    const auto range = tracking::RecordFilter::Between(LocalDayStartUtc(QDate(2024, 5, 1)),
                                                       LocalDayStartUtc(QDate(2024, 5, 4)));
    EXPECT_EQ(Fields(dialog.Filter()), Fields(range));
    // Reversed dates are swapped, so they give the same range.
    dialog.fromDate()->setDate(QDate(2024, 5, 3));
    dialog.toDate()->setDate(QDate(2024, 5, 1));
    EXPECT_EQ(Fields(dialog.Filter()), Fields(range));
    // This check ties LocalDayStartUtc to kDay for these two dates in the test's time zone.
    EXPECT_EQ(LocalDayStartUtc(QDate(2024, 5, 2)) - LocalDayStartUtc(QDate(2024, 5, 1)), kDay);
}

TEST(ExportRecordsDialogTest, WithoutTrackedChecksThatChoiceIsOff) {
    // With no tracked checks the one-tracked option is disabled, and the filter stays at all
    // records.
    ExportRecordsDialog dialog({}, QDate(2024, 5, 9));
    EXPECT_FALSE(dialog.oneTracked()->isEnabled());
    EXPECT_EQ(Fields(dialog.Filter()), Fields(tracking::RecordFilter{}));
}

}  // namespace
}  // namespace velmora::app
