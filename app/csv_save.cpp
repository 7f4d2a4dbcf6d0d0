/*
 * Drives a CSV export through the SaveDialogs hooks. SaveStartFolder picks the remembered export
 * folder or the Documents folder. SaveCsvWithDialog proposes that folder plus a sanitised name and
 * writes the chosen file through the atomic writer; on success it stores the file's folder under
 * the export keys. A failure reaches the user only through showFailure, worded by SaveFailedText;
 * a cancel comes back as Cancelled with no message.
 */
#include "app/csv_save.h"

#include <QFileDialog>
#include <QMessageBox>

#include <system_error>
#include <utility>

#include "app/settings_file.h"

namespace velmora::app {
namespace {

// Returns nothing when the dialog is dismissed or accepted with no file selected; otherwise
// returns the first selected file.
std::optional<std::filesystem::path> AskWithFileDialog(const SaveDialogRequest& request) {
    QFileDialog dialog(request.parent, request.caption, ToQString(request.proposed),
                       QStringLiteral("CSV 文件 (*.csv);;所有文件 (*)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without an extension still opens in a spreadsheet.
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return std::filesystem::path(dialog.selectedFiles().constFirst().toStdString());
}

void ShowWarning(QWidget* parent, const std::string& text) {
    QMessageBox::warning(parent, QStringLiteral("导出失败"), QString::fromStdString(text));
}

// An empty path is never a folder, and a failed status check reads as "not a folder" instead of
// throwing.
bool IsFolder(const std::filesystem::path& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::is_directory(path, error);
}

}  // namespace

SaveDialogs SaveDialogs::Native() {
    SaveDialogs dialogs;
    dialogs.choosePath = AskWithFileDialog;
    dialogs.showFailure = ShowWarning;
    dialogs.documentsFolder = DocumentsFolder();
    return dialogs;
}

std::filesystem::path SaveStartFolder(const Preferences& preferences,
                                      const std::filesystem::path& documentsFolder) {
    const std::filesystem::path remembered(preferences.Get(kExportSection, kExportFolderKey, ""));
    // A relative remembered path is refused along with a missing one, since it would resolve
    // against the working folder.
    if (remembered.is_absolute() && IsFolder(remembered)) {
        return remembered;
    }
    // A fresh account may have no Documents folder yet; the dialog would
    // then open somewhere unrelated.
    std::error_code error;
    // Errors are ignored: the Documents path is offered even if it could not be made.
    std::filesystem::create_directories(documentsFolder, error);
    return documentsFolder;
}

CsvSaveResult SaveCsvWithDialog(QWidget* parent, Preferences& preferences,
                                const SaveDialogs& dialogs, const QString& caption,
                                std::string_view suggestedName, std::string_view bytes) {
    CsvSaveResult result;
    const std::filesystem::path start = SaveStartFolder(preferences, dialogs.documentsFolder);
    const std::optional<std::filesystem::path> chosen =
        dialogs.choosePath({parent, caption, start / SafeFileName(suggestedName)});
    // An empty path from the hook is treated like a cancel: state stays Cancelled and nothing is
    // shown.
    if (!chosen || chosen->empty()) {
        return result;
    }
    result.path = *chosen;
    // Checked before writing, so the message names a folder instead of giving the writer's system
    // reason.
    if (IsFolder(result.path)) {
        result.state = CsvSaveResult::State::Failed;
        result.reason = "这是一个文件夹";
    } else if (!dialogs.writer->Write(result.path, bytes)) {
        result.state = CsvSaveResult::State::Failed;
        result.reason = dialogs.writer->LastError().toStdString();
    } else {
        result.state = CsvSaveResult::State::Saved;
        // A folder that cannot be remembered costs the seller one click next time.
        preferences.Set(kExportSection, kExportFolderKey, result.path.parent_path().string());
        return result;
    }
    dialogs.showFailure(parent, SaveFailedText(result.path, result.reason));
    return result;
}

std::string ExportedText(std::size_t rows, const std::filesystem::path& path) {
    return "已导出 " + std::to_string(rows) + " 行到 " + path.string();
}

std::string SaveFailedText(const std::filesystem::path& path, std::string_view reason) {
    return "导出的文件未能保存：\n" + path.string() + "\n原因：" + std::string(reason) +
           "\n\n该位置原有的文件（如有）保持不变。";
}

// Works byte by byte, replacing control bytes, DEL and the reserved characters with '_'. UTF-8
// multibyte characters pass through unchanged; for example "a/b:c" becomes "a_b_c".
std::string SafeFileName(std::string_view name) {
    std::string safe;
    safe.reserve(name.size());
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        const bool unsafe = byte < 0x20 || byte == 0x7F || c == '/' || c == '\\' || c == ':' ||
                            c == '*' || c == '?' || c == '"' || c == '<' || c == '>' || c == '|';
        safe += unsafe ? '_' : c;
    }
    // Nor a hidden file or one a dialog would take for a folder.
    while (!safe.empty() && (safe.front() == '.' || safe.front() == ' ')) {
        safe.erase(safe.begin());
    }
    // An empty result falls back to "export.csv"; for example " .csv" is stripped of its space and
    // dot to give "csv".
    return safe.empty() ? std::string("export.csv") : safe;
}

}  // namespace velmora::app
