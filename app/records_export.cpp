#include "app/records_export.h"

#include <system_error>
#include <utility>

#include "tracking/record_export.h"

namespace velmora::app {

using tracking::StoreProblem;

tracking::StoreResult<std::vector<tracking::CheckRecord>> ReadRecordsForExport(
    const std::filesystem::path& storePath, const tracking::RecordFilter& filter) {
    if (storePath.empty()) {
        return {{}, {StoreProblem::CannotOpen, "no data folder (HOME is not set)"}};
    }
    std::error_code error;
    // Reading leaves a store that does not exist yet uncreated.
    if (!std::filesystem::exists(storePath, error) && !error) {
        if (filter.trackedName) {
            return {{}, {StoreProblem::NoSuchName, *filter.trackedName}};
        }
        return {};
    }
    tracking::OpenOptions options;
    options.readOnly = true;
    tracking::OpenedStore opened = tracking::CheckStore::Open(storePath, options);
    if (!opened.store) {
        return {{}, std::move(opened.status)};
    }
    return opened.store->Records(filter);
}

RecordsExport ExportRecordsWithDialog(QWidget* parent, Preferences& preferences,
                                      const std::filesystem::path& storePath,
                                      const tracking::RecordFilter& filter,
                                      std::string_view suggestedName, const SaveDialogs& dialogs) {
    RecordsExport result;
    // Read before asking where: a store that cannot be read needs no file name.
    auto records = ReadRecordsForExport(storePath, filter);
    if (!records.ok()) {
        result.state = RecordsExport::State::StoreFailed;
        result.statusText = "排名记录未能导出：" + ShortStoreProblemText(records.status);
        std::string text =
            "排名记录未能读取，没有导出任何文件。\n" + ShortStoreProblemText(records.status);
        if (records.status.problem != StoreProblem::NoSuchName && !records.status.detail.empty()) {
            text += "\n" + records.status.detail;
        }
        dialogs.showFailure(parent, text);
        return result;
    }
    if (records.value.empty()) {
        result.state = RecordsExport::State::NoRecords;
        result.statusText = "没有要导出的排名记录";
        return result;
    }
    result.records = records.value.size();
    // The very bytes `velmora-check export` writes for the same records.
    const std::string csv = tracking::RenderRecords(records.value, tracking::RecordFormat::Csv);
    const CsvSaveResult saved = SaveCsvWithDialog(
        parent, preferences, dialogs, QStringLiteral("导出排名记录"), suggestedName, csv);
    result.path = saved.path;
    switch (saved.state) {
        case CsvSaveResult::State::Saved:
            result.state = RecordsExport::State::Saved;
            result.statusText = ExportedText(result.records, saved.path);
            break;
        case CsvSaveResult::State::Cancelled:
            result.state = RecordsExport::State::Cancelled;
            break;
        case CsvSaveResult::State::Failed:
            result.state = RecordsExport::State::SaveFailed;
            result.statusText = "排名记录未能导出到 " + saved.path.string();
            break;
    }
    return result;
}

std::string SuggestedRecordsFileName(const tracking::RecordFilter& filter, const QDate& today) {
    std::string name = "排名记录";
    if (filter.trackedName) {
        name += "-" + *filter.trackedName;
    }
    name += "-" + today.toString(Qt::ISODate).toStdString() + ".csv";
    return SafeFileName(name);
}

std::string ShortStoreProblemText(const tracking::StoreStatus& status) {
    switch (status.problem) {
        case StoreProblem::None:
            return "正常";
        case StoreProblem::IsDirectory:
            return "记录文件的位置是一个文件夹";
        case StoreProblem::CannotOpen:
            return "记录文件无法打开";
        case StoreProblem::ReadOnly:
            return "记录文件只能读取";
        case StoreProblem::NewerSchema:
            return "记录文件由更新版本的程序写入";
        case StoreProblem::Damaged:
            return "记录文件已损坏，或不是本程序的记录文件";
        case StoreProblem::Busy:
            return "记录文件正被另一个程序占用，请稍后再试";
        case StoreProblem::DiskFull:
            return "磁盘已满";
        case StoreProblem::Failed:
            return "读取记录文件时出错";
        case StoreProblem::NameTaken:
            return "已有同名的跟踪查询";
        case StoreProblem::NoSuchName:
            return "没有名为“" + status.detail + "”的跟踪查询";
        case StoreProblem::EmptyName:
            return "跟踪查询需要一个名称";
    }
    return "读取记录文件时出错";
}

}  // namespace velmora::app
