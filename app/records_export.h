// Saving check records as CSV from the window: the same file, byte for byte,
// that `velmora-check export` writes for the same choice of records, through
// the save dialog that remembers its folder.
#pragma once

#include <QDate>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/csv_save.h"
#include "app/preferences.h"
#include "tracking/check_store.h"

class QWidget;

namespace velmora::app {

struct RecordsExport {
    enum class State {
        Saved,
        Cancelled,    // the seller closed the save dialog
        NoRecords,    // nothing to save: no dialog was shown
        StoreFailed,  // the store could not be read; shown in a message box
        SaveFailed,   // the file could not be written; shown in a message box
    };
    State state = State::Cancelled;
    std::size_t records = 0;
    std::filesystem::path path;
    // For the status line: "已导出 12 行到 …", or why nothing was saved.
    std::string statusText;
};

// The records of `filter` read from the store at `storePath`, opened
// read-only; a store that does not exist yet holds no records.
tracking::StoreResult<std::vector<tracking::CheckRecord>> ReadRecordsForExport(
    const std::filesystem::path& storePath, const tracking::RecordFilter& filter);

// Reads the records, then asks where to save them and writes them. The store
// is never written to. A store that cannot be read and a file that cannot be
// written are told in a message box through `dialogs.showFailure`.
RecordsExport ExportRecordsWithDialog(QWidget* parent, Preferences& preferences,
                                      const std::filesystem::path& storePath,
                                      const tracking::RecordFilter& filter,
                                      std::string_view suggestedName,
                                      const SaveDialogs& dialogs = SaveDialogs::Native());

// "排名记录-2024-05-01.csv", or with a tracked check's name in it.
std::string SuggestedRecordsFileName(const tracking::RecordFilter& filter, const QDate& today);

// What the message box says when the store could not be read.
std::string ShortStoreProblemText(const tracking::StoreStatus& status);

}  // namespace velmora::app
