/*
 * Reads and writes the settings file through a SettingsStorage. Restore reads the file and fills
 * the boxes from RestoredTexts. Save runs Prepare, which reads the old bytes and builds new ones
 * with SaveSettings, and then Commit, which writes them. SaveAtClose adds a fallback when Commit
 * fails: a copy in the data folder, then either a message box or a notice file.
 * ReportEarlierFailure reads that notice at the next start, removes it, and shows the same
 * message.
 */
#include "app/settings_file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <utility>

namespace velmora::app {
namespace {

// Left in the data folder by a failed save nobody could be told about: the
// settings file's path and the copy's path, one a line.
constexpr std::string_view kNoticeFileName = "settings-not-saved.txt";

// Local date and time to the second, joined by hyphens so the result can sit inside a file name.
std::string Stamp() {
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss")).toStdString();
}

// An empty copy path means the copy itself could not be written, so the text names the data folder
// instead; lines are joined with CR LF.
std::string FailureText(std::string_view opening, const std::filesystem::path& settings,
                        const std::filesystem::path& copy,
                        const std::filesystem::path& dataFolder) {
    std::string text(opening);
    text += "\r\n原来的设置文件保持不变：\r\n" + settings.string();
    if (copy.empty()) {
        text += "\r\n要保存的内容也未能另存到：\r\n" + dataFolder.string();
    } else {
        text += "\r\n要保存的内容已另存为：\r\n" + copy.string();
    }
    return text;
}

}  // namespace

FileSettingsStorage::FileSettingsStorage(std::shared_ptr<AtomicFileWriter> writer)
    : writer_(std::move(writer)) {}

// Only a missing file is Status::Missing, which Prepare treats as readable; every other read
// problem becomes Failed, which blocks a save.
SettingsStorage::Contents FileSettingsStorage::Read(const std::filesystem::path& path) {
    // A pipe would keep the window from ever appearing and a link to
    // /dev/zero would read without end: only a regular file, and no more of
    // it than settings can be, is read. Anything else fails the read, so the
    // window starts without it and no save replaces it.
    web::FileRead read = web::ReadRegularFile(path, kMaxSettingsFileBytes);
    if (read.problem == web::ReadProblem::Missing) {
        return {Status::Missing, {}};
    }
    if (!read.ok()) {
        return {Status::Failed, {}};
    }
    return {Status::Read, std::move(read.bytes)};
}

bool FileSettingsStorage::Write(const std::filesystem::path& path, std::string_view bytes) {
    return writer_->Write(path, bytes);
}

// A file that is already absent counts as removed, matching the "gone afterwards" contract.
bool FileSettingsStorage::Remove(const std::filesystem::path& path) {
    QFile file(ToQString(path));
    return !file.exists() || file.remove();
}

std::shared_ptr<SettingsStorage> MakeFileSettingsStorage() {
    return std::make_shared<FileSettingsStorage>();
}

// Falls back to the home folder when Qt reports no documents location.
std::filesystem::path DocumentsFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty()) {
        folder = QDir::homePath();
    }
    return std::filesystem::path(folder.toStdString());
}

// Falls back to a fixed folder under home when Qt reports no data location.
std::filesystem::path DataFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (folder.isEmpty()) {
        folder = QDir::homePath() + QStringLiteral("/.local/share/velmora");
    }
    return std::filesystem::path(folder.toStdString());
}

SettingsFile::SettingsFile(std::filesystem::path documentsFolder,
                           std::shared_ptr<SettingsStorage> storage,
                           std::filesystem::path dataFolder)
    : folder_(std::move(documentsFolder)),
      storage_(std::move(storage)),
      dataFolder_(std::move(dataFolder)) {}

std::filesystem::path SettingsFile::Path() const {
    return folder_ / std::string(kSettingsFileName);
}

std::filesystem::path SettingsFile::NoticePath() const {
    return dataFolder_ / std::string(kNoticeFileName);
}

void SettingsFile::Restore(ui::Controls& window) const {
    const SettingsStorage::Contents file = storage_->Read(Path());
    // A missing or unreadable file leaves every box as it is.
    if (file.status != SettingsStorage::Status::Read) {
        return;
    }
    for (const RestoredText& restored : RestoredTexts(file.bytes)) {
        window.SetText(restored.box, restored.text);
    }
}

// The texts are pulled from the window through the callback, and only for boxes that are not
// excluded; a missing file gives empty old bytes, so SaveSettings builds a new file.
SettingsFile::Prepared SettingsFile::Prepare(ui::Controls& window) const {
    SettingsStorage::Contents old = storage_->Read(Path());
    Prepared prepared;
    prepared.oldReadable = old.status != SettingsStorage::Status::Failed;
    prepared.oldExists = old.status == SettingsStorage::Status::Read;
    prepared.oldBytes = std::move(old.bytes);
    prepared.saved = SaveSettings(prepared.oldBytes,
                                  [&window](std::string_view box) { return window.GetText(box); });
    return prepared;
}

// The order matters: refuse an unreadable file, skip an unchanged one, keep the backup before the
// write, and stop if the backup fails, so undecodable bytes are never replaced without a copy.
bool SettingsFile::Commit(const Prepared& prepared) const {
    if (!prepared.oldReadable) {
        return false;
    }
    // Only an existing file can be skipped; a missing one is always written, even when the new
    // bytes are empty too.
    if (prepared.oldExists && prepared.saved.bytes == prepared.oldBytes) {
        return true;
    }
    if (prepared.saved.replacesUndecodable) {
        // The backup goes beside the settings file, named with its full name plus the stamp and
        // ".bak".
        const std::filesystem::path keep =
            folder_ / (std::string(kSettingsFileName) + "." + Stamp() + ".bak");
        if (!storage_->Write(keep, prepared.oldBytes)) {
            return false;
        }
    }
    return storage_->Write(Path(), prepared.saved.bytes);
}

bool SettingsFile::Save(ui::Controls& window) const {
    return Commit(Prepare(window));
}

void SettingsFile::SaveAtClose(ui::Controls& window, bool canShowMessage) const {
    const Prepared prepared = Prepare(window);
    if (Commit(prepared)) {
        return;
    }
    // The copy uses the settings file's name without its extension, then ".unsaved-", the stamp
    // and ".ini".
    std::filesystem::path copy =
        dataFolder_ / (std::string(kSettingsFileName.substr(0, kSettingsFileName.rfind('.'))) +
                       ".unsaved-" + Stamp() + ".ini");
    if (!storage_->Write(copy, prepared.saved.bytes)) {
        // Clearing the path makes FailureText say that the copy failed too.
        copy.clear();
    }
    if (canShowMessage) {
        window.MessageBox(ui::kPromptTitle,
                          FailureText("设置和历史记录未能保存。", Path(), copy, dataFolder_));
    } else if (!copy.empty()) {
        storage_->Write(NoticePath(), Path().string() + "\n" + copy.string() + "\n");
    }
}

void SettingsFile::ReportEarlierFailure(ui::Controls& window) const {
    const SettingsStorage::Contents notice = storage_->Read(NoticePath());
    if (notice.status != SettingsStorage::Status::Read) {
        return;
    }
    // Said once: a notice that cannot be removed would be said at every start.
    if (!storage_->Remove(NoticePath())) {
        return;
    }
    // A notice with no newline is dropped silently, but only after it has already been removed;
    // one trailing newline is trimmed from the copy path.
    const std::string_view text = notice.bytes;
    const size_t lineEnd = text.find('\n');
    if (lineEnd == std::string_view::npos) {
        return;
    }
    std::string_view copy = text.substr(lineEnd + 1);
    if (copy.ends_with('\n')) {
        copy.remove_suffix(1);
    }
    window.MessageBox(ui::kPromptTitle,
                      FailureText("上次关闭时设置和历史记录未能保存。",
                                  std::filesystem::path(std::string(text.substr(0, lineEnd))),
                                  std::filesystem::path(std::string(copy)), dataFolder_));
}

}  // namespace velmora::app
