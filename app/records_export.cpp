/*
 * Exports check records to a CSV file. ExportRecordsWithDialog asks for a path on the window
 * thread, then gives a worker a job that calls WriteRecordsExport. WriteRecordsExport reads the
 * store through ReadRecordsForExport, renders rows in blocks and hands the whole text to the
 * AtomicFileWriter. Cancellation is polled through ExportSteps.cancelled, which combines the run's
 * own flag with the closing hook. Progress and the final RecordsExport go back to the window
 * thread through RecordsExportRun::Post, where finish remembers the folder, shows any failure and
 * then calls finished.
 */
#include "app/records_export.h"

#include <optional>
#include <system_error>
#include <utility>

#include "tracking/record_export.h"

namespace velmora::app {

using tracking::StoreProblem;

namespace {

// Progress is told this often, so a large export does not flood the window
// thread with news it cannot show faster anyway.
constexpr std::size_t kRowsPerReport = 1000;

// The error is swallowed, so a path whose type cannot be read counts as not a folder and the write
// itself reports the problem.
bool IsFolder(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

}  // namespace

tracking::StoreResult<std::vector<tracking::CheckRecord>> ReadRecordsForExport(
    const std::filesystem::path& storePath, const tracking::RecordFilter& filter,
    std::vector<tracking::TrackedCheck>* tracked) {
    // With no store path there is nothing to open, so it is reported as CannotOpen rather than as
    // an empty store.
    if (storePath.empty()) {
        return {{}, {StoreProblem::CannotOpen, "no data folder (HOME is not set)"}};
    }
    std::error_code error;
    // Reading leaves a store that does not exist yet uncreated.
    if (!std::filesystem::exists(storePath, error) && !error) {
        // An absent store holds no tracked check, so a filter by name is told that the name does
        // not exist instead of getting an empty success.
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
    auto records = opened.store->Records(filter);
    // Tracked checks are fetched only when the records were read and the caller asked for them.
    if (records.ok() && tracked != nullptr) {
        // Without the names the records still go out, their 跟踪名称 empty.
        auto checks = opened.store->TrackedChecks();
        if (checks.ok()) {
            *tracked = std::move(checks.value);
        }
    }
    return records;
}

RecordsExport WriteRecordsExport(const std::filesystem::path& storePath,
                                 const tracking::RecordFilter& filter,
                                 const std::filesystem::path& target, AtomicFileWriter& writer,
                                 const ExportSteps& steps) {
    RecordsExport result;
    result.path = target;
    // With no cancel callback the export never counts as cancelled.
    const auto cancelled = [&steps] { return steps.cancelled && steps.cancelled(); };
    const auto stopped = [&result] {
        result.state = RecordsExport::State::Stopped;
        result.statusText = "已取消导出排名记录，没有保存文件";
        return result;
    };
    if (steps.progress) {
        // (0, 0) signals that the store is being read, before any total is known.
        steps.progress(0, 0);
    }
    std::vector<tracking::TrackedCheck> tracked;
    auto records = ReadRecordsForExport(storePath, filter, &tracked);
    if (!records.ok()) {
        result.state = RecordsExport::State::StoreFailed;
        result.statusText = "排名记录未能导出：" + ShortStoreProblemText(records.status);
        result.failureText =
            "排名记录未能读取，没有导出任何文件。\n" + ShortStoreProblemText(records.status);
        // The NoSuchName detail is the name already quoted in the short text, so it is not
        // repeated.
        if (records.status.problem != StoreProblem::NoSuchName && !records.status.detail.empty()) {
            result.failureText += "\n" + records.status.detail;
        }
        return result;
    }
    // No file and no failure text, so no message box appears for an empty selection.
    if (records.value.empty()) {
        result.state = RecordsExport::State::NoRecords;
        result.statusText = "没有要导出的排名记录";
        return result;
    }
    if (cancelled()) {
        return stopped();
    }
    const std::size_t total = records.value.size();
    result.records = total;
    // The very bytes `velmora-check export` writes for the same records, a
    // block of rows at a time so that it can be stopped.
    std::optional<std::string> csv = tracking::RenderRecords(
        records.value, tracking::RecordFormat::SellerCsv,
        [&](std::size_t rows) {
            // Before the last rows a cancel stops rendering. At rows == total the progress is
            // reported first and cancel is checked once more, so a cancel arriving even at the end
            // writes no file; with 2500 rows, 1000 reports (1000, 2500) and goes on.
            if (rows < total && cancelled()) {
                return false;
            }
            if (steps.progress && rows > 0) {
                steps.progress(rows, total);
            }
            return !(rows == total && cancelled());
        },
        kRowsPerReport, tracked);
    // No text means the render was stopped through the callback.
    if (!csv) {
        return stopped();
    }
    std::string reason;
    // A folder target gets a fixed reason before the writer is tried.
    if (IsFolder(target)) {
        reason = "这是一个文件夹";
    } else if (!writer.Write(target, *csv)) {
        reason = writer.LastError().toStdString();
    } else {
        result.state = RecordsExport::State::Saved;
        result.statusText = ExportedText(total, target);
        return result;
    }
    result.state = RecordsExport::State::SaveFailed;
    result.statusText = "排名记录未能导出到 " + target.string();
    result.failureText = SaveFailedText(target, reason);
    return result;
}

std::shared_ptr<RecordsExportRun> ExportRecordsWithDialog(QWidget* parent, Preferences& preferences,
                                                          const std::filesystem::path& storePath,
                                                          const tracking::RecordFilter& filter,
                                                          std::string_view suggestedName,
                                                          const SaveDialogs& dialogs,
                                                          ExportHooks hooks) {
    // Asked before anything is read: the dialog opens at once, whatever the
    // size of the store.
    const std::filesystem::path start = SaveStartFolder(preferences, dialogs.documentsFolder);
    const std::optional<std::filesystem::path> chosen = dialogs.choosePath(
        {parent, QStringLiteral("导出排名记录"), start / SafeFileName(suggestedName)});
    // An empty path is treated like a closed dialog: no run is made and finished is never called.
    if (!chosen || chosen->empty()) {
        return nullptr;
    }
    auto run = std::make_shared<RecordsExportRun>(hooks.receiver);
    // The window thread's end of it: a failure shown, a folder remembered.
    auto finish = [run, parent, &preferences, dialogs,
                   finished = std::move(hooks.finished)](const RecordsExport& result) {
        if (result.state == RecordsExport::State::Saved) {
            // A folder that cannot be remembered costs the seller one click next time.
            preferences.Set(kExportSection, kExportFolderKey, result.path.parent_path().string());
        }
        // Only StoreFailed and SaveFailed fill failureText, so only they open a message box.
        if (!result.failureText.empty()) {
            dialogs.showFailure(parent, result.failureText);
        }
        if (finished) {
            finished(result);
        }
    };
    const bool started =
        hooks.startWorker([run, storePath, filter, target = *chosen, writer = dialogs.writer,
                           progress = std::move(hooks.progress), closing = std::move(hooks.closing),
                           finish = std::move(finish)] {
            ExportSteps steps;
            // Closing the window ends the export like the seller's cancel, so
            // joining its worker never waits for a whole file.
            steps.cancelled = [&run, &closing] {
                // These captures refer to the job's own members, which live for the whole worker
                // call.
                return run->Cancelled() || (closing && closing());
            };
            steps.progress = [&run, &progress](std::size_t written, std::size_t total) {
                if (progress) {
                    // Each report crosses to the window thread as its own posted action.
                    run->Post([progress, written, total] { progress(written, total); });
                }
            };
            RecordsExport result = WriteRecordsExport(storePath, filter, target, *writer, steps);
            // The result moves into the posted action; once the run is forgotten, the action is
            // dropped and finish does not run.
            run->Post([finish, result = std::move(result)] { finish(result); });
        });
    // When no worker started, finish never runs and the caller gets no run.
    return started ? run : nullptr;
}

std::string SuggestedRecordsFileName(const tracking::RecordFilter& filter, const QDate& today) {
    std::string name = "排名记录";
    if (filter.trackedName) {
        name += "-" + *filter.trackedName;
    }
    // Only the date's ISO text and the name are joined here; the whole name then goes through
    // SafeFileName, as the dialog's suggested path does.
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
            // The detail holds the name that was asked for, as set by ReadRecordsForExport.
            return "没有名为“" + status.detail + "”的跟踪查询";
        case StoreProblem::EmptyName:
            return "跟踪查询需要一个名称";
    }
    // Reached only for a value outside the listed problems.
    return "读取记录文件时出错";
}

}  // namespace velmora::app
