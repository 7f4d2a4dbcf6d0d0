// Saving a CSV file the seller asked for: a save dialog that opens in the
// folder the last CSV went to (the Documents folder the first time), a file
// replaced as a whole or not at all, and a failure told in a message box
// with the system's reason, since the seller's data is at stake.
#pragma once

#include <QString>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/atomic_file.h"
#include "app/preferences.h"

class QWidget;

namespace velmora::app {

// Where the folder of the last CSV saved is kept in the preferences.
inline constexpr std::string_view kExportSection = "export";
inline constexpr std::string_view kExportFolderKey = "lastFolder";

struct SaveDialogRequest {
    QWidget* parent = nullptr;
    QString caption;
    // The folder the dialog opens in, with the suggested file name.
    std::filesystem::path proposed;
};

// What saving needs from the desktop, so tests can answer without a dialog.
struct SaveDialogs {
    // The file the seller chose, or nothing when they cancelled.
    std::function<std::optional<std::filesystem::path>(const SaveDialogRequest&)> choosePath;
    // Shows that a save failed and why.
    std::function<void(QWidget* parent, const std::string& text)> showFailure;
    // Offered when no folder has been remembered, or it is gone.
    std::filesystem::path documentsFolder;
    std::shared_ptr<AtomicFileWriter> writer = std::make_shared<AtomicFileWriter>();

    // The platform's save dialog and a warning box, over the user's Documents.
    static SaveDialogs Native();
};

// The folder the save dialog opens in: the one remembered, while it still
// exists, else the Documents folder.
std::filesystem::path SaveStartFolder(const Preferences& preferences,
                                      const std::filesystem::path& documentsFolder);

struct CsvSaveResult {
    enum class State { Saved, Cancelled, Failed };
    State state = State::Cancelled;
    std::filesystem::path path;  // the file chosen
    std::string reason;          // why it failed

    bool saved() const { return state == State::Saved; }
};

// Asks where to save `bytes` and writes them there; a failure has been
// shown through `dialogs.showFailure` when this returns. The folder of a
// saved file is remembered for the next time.
CsvSaveResult SaveCsvWithDialog(QWidget* parent, Preferences& preferences,
                                const SaveDialogs& dialogs, const QString& caption,
                                std::string_view suggestedName, std::string_view bytes);

// "已导出 60 行到 /path/file.csv", for the status line.
std::string ExportedText(std::size_t rows, const std::filesystem::path& path);

// The message box's text for a save that failed.
std::string SaveFailedText(const std::filesystem::path& path, std::string_view reason);

// A file name without the characters a file system or a shell would trip on.
std::string SafeFileName(std::string_view name);

}  // namespace velmora::app
