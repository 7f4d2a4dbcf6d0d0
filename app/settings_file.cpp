#include "app/settings_file.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <utility>

#include "app/ini_document.h"
#include "ui/window_layout.h"
#include "web/codec.h"

namespace velmora::app {
namespace {

constexpr std::string_view kExclusionText =
    "编辑框17|编辑框14|编辑框10|编辑框7|编辑框8|编辑框2|编辑框3|编辑框4|编辑框5|编辑框9|编辑框18|"
    "编辑框19";
constexpr std::string_view kLineBreakMark = "><br><";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

}  // namespace

bool IsExcludedFromSave(std::string_view boxName) {
    return kExclusionText.find(boxName) != std::string_view::npos;
}

std::string EncodeLineBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            // A lone CR or LF is encoded too: written raw it would end the
            // line in the file and let the rest of the text pass for keys.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
            out += kLineBreakMark;
        } else {
            out += c;
        }
    }
    return out;
}

std::string DecodeLineBreaks(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    size_t start = 0;
    for (size_t at; (at = value.find(kLineBreakMark, start)) != std::string_view::npos;) {
        out.append(value.substr(start, at - start));
        out += "\r\n";
        start = at + kLineBreakMark.size();
    }
    out.append(value.substr(start));
    return out;
}

FileSettingsStorage::FileSettingsStorage(std::shared_ptr<AtomicFileWriter> writer)
    : writer_(std::move(writer)) {}

SettingsStorage::Contents FileSettingsStorage::Read(const std::filesystem::path& path) {
    QFile file(ToQString(path));
    if (!file.exists()) {
        return {Status::Missing, {}};
    }
    if (!file.open(QIODevice::ReadOnly)) {
        return {Status::Failed, {}};
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        return {Status::Failed, {}};
    }
    return {Status::Read, bytes.toStdString()};
}

bool FileSettingsStorage::Write(const std::filesystem::path& path, std::string_view bytes) {
    return writer_->Write(path, bytes);
}

std::shared_ptr<SettingsStorage> MakeFileSettingsStorage() {
    return std::make_shared<FileSettingsStorage>();
}

SettingsFile::SettingsFile(std::filesystem::path documentsFolder,
                           std::shared_ptr<SettingsStorage> storage)
    : folder_(std::move(documentsFolder)), storage_(std::move(storage)) {}

std::filesystem::path SettingsFile::Path() const {
    return folder_ / std::string(kSettingsFileName);
}

namespace {

IniDocument ParseFile(std::string_view bytes) {
    if (bytes.starts_with(kUtf8Bom)) {
        bytes.remove_prefix(kUtf8Bom.size());
        return IniDocument::Parse(web::SanitizeUtf8(bytes));
    }
    return IniDocument::Parse(web::Gb18030ToUtf8(bytes));
}

}  // namespace

void SettingsFile::Restore(ui::Controls& window) const {
    const SettingsStorage::Contents file = storage_->Read(Path());
    if (file.status != SettingsStorage::Status::Read) {
        return;
    }
    const IniDocument doc = ParseFile(file.bytes);
    for (std::string_view box : ui::EditBoxNames()) {
        const std::optional<std::string> value = doc.Get(kSettingsSection, box);
        if (value && !value->empty()) {
            window.SetText(box, DecodeLineBreaks(*value));
        }
    }
}

bool SettingsFile::Save(ui::Controls& window) const {
    const SettingsStorage::Contents old = storage_->Read(Path());
    if (old.status == SettingsStorage::Status::Failed) {
        return false;
    }
    IniDocument doc = ParseFile(old.bytes);
    for (std::string_view box : ui::EditBoxNames()) {
        if (!IsExcludedFromSave(box)) {
            doc.Set(kSettingsSection, box, EncodeLineBreaks(window.GetText(box)));
        }
    }
    return storage_->Write(Path(), web::Utf8ToGb18030(doc.Serialize()));
}

std::filesystem::path DocumentsFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty()) {
        folder = QDir::homePath();
    }
    return std::filesystem::path(folder.toStdString());
}

}  // namespace velmora::app
