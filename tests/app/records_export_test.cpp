// Records saved from the window: the very file velmora-check export writes.
#include "app/records_export.h"

#include <QComboBox>
#include <QDateEdit>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <sstream>
#include <tuple>

#include "app/export_records_dialog.h"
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

class RecordsExportTest : public ::testing::Test {
  protected:
    RecordsExportTest() {
        auto opened = tracking::CheckStore::Open(Store());
        EXPECT_TRUE(opened.store);
        ranking::RankRequest phone = FoundRecord(0, 1).request;
        EXPECT_TRUE(opened.store->AddTracked("手机壳", phone).ok());
        std::vector<tracking::CheckRecord> records{
            FoundRecord(kStart, 75),
            FoundRecord(kStart + kDay, 61, "手机壳", "标题, with \"quotes\"\nand a line"),
            FoundRecord(kStart + 2 * kDay, 3, "数据线", "=cmd|' /C calc'!A0"),
            FoundRecord(kStart + 3 * kDay, 130),
        };
        EXPECT_TRUE(opened.store->RecordAll(records).ok());
        dialogs_.documentsFolder = scratch_ / "Documents";
        dialogs_.choosePath = [this](const SaveDialogRequest& request) {
            proposed_.push_back(request.proposed);
            return answer_;
        };
        dialogs_.showFailure = [this](QWidget*, const std::string& text) {
            failures_.push_back(text);
        };
    }

    fs::path Store() const { return scratch_ / "data" / "checks.sqlite3"; }

    // What `velmora-check export` writes for the same choice.
    std::string CommandExport(const std::optional<std::string>& name, std::optional<int64_t> since,
                              const fs::path& store) {
        cli::ExportCommand command;
        command.file = (scratch_ / "by-command.csv").string();
        command.name = name;
        command.sinceUtc = since;
        command.store = store.string();
        std::ostringstream err;
        EXPECT_EQ(cli::RunExport(command, err), 0) << err.str();
        return FileBytes(command.file);
    }

    ScratchFolder scratch_;
    SaveDialogs dialogs_;
    Preferences preferences_;
    std::optional<fs::path> answer_;
    std::vector<fs::path> proposed_;
    std::vector<std::string> failures_;
};

struct FilterCase {
    const char* name;
    std::optional<std::string> tracked;
    std::optional<int64_t> since;
    size_t records;
};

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
    const std::string before = FileBytes(Store());

    const RecordsExport result =
        ExportRecordsWithDialog(nullptr, preferences_, Store(), filter,
                                SuggestedRecordsFileName(filter, QDate(2024, 5, 9)), dialogs_);

    ASSERT_EQ(result.state, RecordsExport::State::Saved) << result.statusText;
    EXPECT_EQ(result.records, c.records);
    EXPECT_EQ(FileBytes(*answer_), CommandExport(c.tracked, c.since, Store()));
    EXPECT_EQ(result.statusText,
              "已导出 " + std::to_string(c.records) + " 行到 " + answer_->string());
    EXPECT_TRUE(failures_.empty());
    EXPECT_EQ(FileBytes(Store()), before);  // opened read-only
    ASSERT_EQ(proposed_.size(), 1u);
    EXPECT_EQ(proposed_[0].parent_path(), scratch_ / "Documents");
}

INSTANTIATE_TEST_SUITE_P(Filters, RecordsExportFilter,
                         ::testing::Values(FilterCase{"All", std::nullopt, std::nullopt, 4},
                                           FilterCase{"OneTracked", "手机壳", std::nullopt, 3},
                                           FilterCase{"Since", std::nullopt, kStart + kDay, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecordsExportTest, ADateRangeKeepsTheRecordsBetween) {
    answer_ = scratch_ / "range.csv";
    const auto result = ExportRecordsWithDialog(
        nullptr, preferences_, Store(),
        tracking::RecordFilter::Between(kStart + kDay, kStart + 3 * kDay), "r.csv", dialogs_);
    ASSERT_EQ(result.state, RecordsExport::State::Saved);
    EXPECT_EQ(result.records, 2u);
    const auto records = ReadRecordsForExport(
        Store(), tracking::RecordFilter::Between(kStart + kDay, kStart + 3 * kDay));
    EXPECT_EQ(FileBytes(*answer_),
              tracking::RenderRecords(records.value, tracking::RecordFormat::Csv));
}

TEST_F(RecordsExportTest, NoRecordsAsksForNoFile) {
    const auto result = ExportRecordsWithDialog(
        nullptr, preferences_, Store(), tracking::RecordFilter::Between(kStart + 9 * kDay, {}),
        "r.csv", dialogs_);
    EXPECT_EQ(result.state, RecordsExport::State::NoRecords);
    EXPECT_TRUE(proposed_.empty());
    const auto missing = ExportRecordsWithDialog(nullptr, preferences_, scratch_ / "none.sqlite3",
                                                 {}, "r.csv", dialogs_);
    EXPECT_EQ(missing.state, RecordsExport::State::NoRecords);
    EXPECT_FALSE(fs::exists(scratch_ / "none.sqlite3"));  // reading creates no store
    EXPECT_TRUE(failures_.empty());
}

TEST_F(RecordsExportTest, AStoreThatCannotBeReadIsToldAndNothingIsAsked) {
    tracking::testing::WriteBytes(scratch_ / "damaged.sqlite3", std::string(4096, '\x5A'));
    const auto damaged = ExportRecordsWithDialog(
        nullptr, preferences_, scratch_ / "damaged.sqlite3", {}, "r.csv", dialogs_);
    EXPECT_EQ(damaged.state, RecordsExport::State::StoreFailed);
    const auto unknown =
        ExportRecordsWithDialog(nullptr, preferences_, Store(),
                                tracking::RecordFilter::OfTracked("没有这个"), "r.csv", dialogs_);
    EXPECT_EQ(unknown.state, RecordsExport::State::StoreFailed);
    EXPECT_TRUE(proposed_.empty());
    ASSERT_EQ(failures_.size(), 2u);
    EXPECT_NE(failures_[0].find("已损坏"), std::string::npos) << failures_[0];
    EXPECT_NE(failures_[1].find("没有名为“没有这个”的跟踪查询"), std::string::npos) << failures_[1];
}

TEST_F(RecordsExportTest, TheSuggestedNameSaysWhatIsInIt) {
    EXPECT_EQ(SuggestedRecordsFileName({}, QDate(2024, 5, 9)), "排名记录-2024-05-09.csv");
    EXPECT_EQ(
        SuggestedRecordsFileName(tracking::RecordFilter::OfTracked("壳/膜: 新"), QDate(2024, 5, 9)),
        "排名记录-壳_膜_ 新-2024-05-09.csv");
}

std::tuple<std::optional<std::string>, std::optional<int64_t>, std::optional<int64_t>> Fields(
    const tracking::RecordFilter& filter) {
    return {filter.trackedName, filter.sinceUtc, filter.untilUtc};
}

TEST(ExportRecordsDialogTest, TheChoiceBecomesTheFilter) {
    ExportRecordsDialog dialog({"手机壳", "数据线"}, QDate(2024, 5, 9));
    EXPECT_EQ(Fields(dialog.Filter()), Fields(tracking::RecordFilter{}));
    EXPECT_FALSE(dialog.trackedList()->isEnabled());

    dialog.oneTracked()->setChecked(true);
    dialog.trackedList()->setCurrentIndex(1);
    EXPECT_TRUE(dialog.trackedList()->isEnabled());
    EXPECT_EQ(Fields(dialog.Filter()), Fields(tracking::RecordFilter::OfTracked("数据线")));

    dialog.dateRange()->setChecked(true);
    dialog.fromDate()->setDate(QDate(2024, 5, 1));
    dialog.toDate()->setDate(QDate(2024, 5, 3));
    EXPECT_FALSE(dialog.trackedList()->isEnabled());
    // Both days included: from the first one's midnight to the day after the last.
    const auto range = tracking::RecordFilter::Between(LocalDayStartUtc(QDate(2024, 5, 1)),
                                                       LocalDayStartUtc(QDate(2024, 5, 4)));
    EXPECT_EQ(Fields(dialog.Filter()), Fields(range));
    dialog.fromDate()->setDate(QDate(2024, 5, 3));
    dialog.toDate()->setDate(QDate(2024, 5, 1));
    EXPECT_EQ(Fields(dialog.Filter()), Fields(range));
    EXPECT_EQ(LocalDayStartUtc(QDate(2024, 5, 2)) - LocalDayStartUtc(QDate(2024, 5, 1)), kDay);
}

TEST(ExportRecordsDialogTest, WithoutTrackedChecksThatChoiceIsOff) {
    ExportRecordsDialog dialog({}, QDate(2024, 5, 9));
    EXPECT_FALSE(dialog.oneTracked()->isEnabled());
    EXPECT_EQ(Fields(dialog.Filter()), Fields(tracking::RecordFilter{}));
}

}  // namespace
}  // namespace velmora::app
