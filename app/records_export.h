// Saving check records as CSV from the window: the same file, byte for byte,
// that `velmora-check export` writes for the same choice of records. The save
// dialog asks first, on the window thread; reading the store and writing the
// file happen on a worker, which reports its progress and can be cancelled.
#pragma once

#include <QDate>

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/csv_save.h"
#include "app/preferences.h"
#include "app/window_mailbox.h"
#include "tracking/check_store.h"

class QObject;
class QWidget;

namespace velmora::app {

struct RecordsExport {
    enum class State {
        Saved,
        Cancelled,    // the seller closed the save dialog
        NoRecords,    // nothing to save: no file was written
        StoreFailed,  // the store could not be read; shown in a message box
        SaveFailed,   // the file could not be written; shown in a message box
        Stopped,      // the seller cancelled it while it ran: no file was written
    };
    State state = State::Cancelled;
    std::size_t records = 0;
    std::filesystem::path path;
    // For the status line: "已导出 12 行到 …", or why nothing was saved.
    std::string statusText;
    // The message box's text, for a failure where the seller's data is at stake.
    std::string failureText;
};

// The records of `filter` read from the store at `storePath`, opened
// read-only; a store that does not exist yet holds no records. `tracked`,
// when given, receives the tracked checks that name them.
tracking::StoreResult<std::vector<tracking::CheckRecord>> ReadRecordsForExport(
    const std::filesystem::path& storePath, const tracking::RecordFilter& filter,
    std::vector<tracking::TrackedCheck>* tracked = nullptr);

// What a running export tells as it goes; called on the worker.
struct ExportSteps {
    // Rows rendered of all rows read; (0, 0) while the store is read.
    std::function<void(std::size_t written, std::size_t total)> progress;
    // Asked between rows: a cancelled export writes nothing.
    std::function<bool()> cancelled;
};

// The worker's part: reads the records, renders them and replaces `target`
// as a whole through `writer`, or leaves it untouched. Shows nothing.
RecordsExport WriteRecordsExport(const std::filesystem::path& storePath,
                                 const tracking::RecordFilter& filter,
                                 const std::filesystem::path& target, AtomicFileWriter& writer,
                                 const ExportSteps& steps = {});

// An export under way, shared by the window thread and its worker.
class RecordsExportRun {
  public:
    // News goes to `receiver`'s thread.
    explicit RecordsExportRun(QObject* receiver)
        : mailbox_(std::make_shared<WindowMailbox>(receiver)) {}

    // The file is not written; the export ends as Stopped soon after.
    void Cancel() { cancelled_ = true; }
    bool Cancelled() const { return cancelled_; }
    // Nothing more reaches the receiver; called before the receiver goes.
    void Forget() { mailbox_->Forget(); }

    // Carries `action` to the receiver's thread; dropped once forgotten.
    void Post(std::function<void()> action) { mailbox_->Post(std::move(action)); }

  private:
    std::atomic<bool> cancelled_{false};
    std::shared_ptr<WindowMailbox> mailbox_;
};

// Where the export's news goes, on the window thread.
struct ExportHooks {
    // Lives on the window thread; the run must be forgotten before it goes.
    QObject* receiver = nullptr;
    using StartWorker = std::function<bool(std::function<void()>)>;
    // Starts the export's worker; false when none may start (closing).
    StartWorker startWorker;
    std::function<void(std::size_t written, std::size_t total)> progress;
    // Asked on the worker beside the run's own cancel: the program is closing.
    std::function<bool()> closing;
    // Last, once: after a failure was shown and a saved file's folder remembered.
    std::function<void(const RecordsExport&)> finished;
};

// Asks where to save, then reads and writes on a worker. Null when the seller
// closed the dialog or no worker could start; `hooks.finished` then is not
// called. The store is never written to. A store that cannot be read and a
// file that cannot be written are told through `dialogs.showFailure`.
// `parent` and `preferences` must outlive the run's receiver.
std::shared_ptr<RecordsExportRun> ExportRecordsWithDialog(QWidget* parent, Preferences& preferences,
                                                          const std::filesystem::path& storePath,
                                                          const tracking::RecordFilter& filter,
                                                          std::string_view suggestedName,
                                                          const SaveDialogs& dialogs,
                                                          ExportHooks hooks);

// "排名记录-2024-05-01.csv", or with a tracked check's name in it.
std::string SuggestedRecordsFileName(const tracking::RecordFilter& filter, const QDate& today);

// What the message box says when the store could not be read.
std::string ShortStoreProblemText(const tracking::StoreStatus& status);

}  // namespace velmora::app
