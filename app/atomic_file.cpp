#include "app/atomic_file.h"

#include <QDir>
#include <QSaveFile>
#include <QString>

namespace velmora::app {

QString ToQString(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

bool AtomicFileWriter::Fail(QSaveFile* file, QString reason) {
    if (file) {
        file->cancelWriting();
    }
    lastError_ = reason.isEmpty() ? QStringLiteral("Unknown error") : std::move(reason);
    return false;
}

bool AtomicFileWriter::Write(const std::filesystem::path& path, std::string_view bytes,
                             QFileDevice::Permissions permissions) {
    lastError_.clear();
    const QString folder = ToQString(path.parent_path());
    if (!QDir().mkpath(folder)) {
        return Fail(nullptr, QStringLiteral("Cannot create the folder %1").arg(folder));
    }
    QSaveFile file(ToQString(path));
    // Writing the target in place would defeat the purpose.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) {
        return Fail(nullptr, file.errorString());
    }
    // Set on the temporary file, so the target never exists without them.
    if (permissions && !file.setPermissions(permissions)) {
        return Fail(&file, file.errorString());
    }
    if (!WriteBytes(file, bytes) || !Flush(file)) {
        return Fail(&file, file.errorString());
    }
    if (!Commit(file)) {
        return Fail(nullptr, file.errorString());
    }
    return true;
}

bool AtomicFileWriter::WriteBytes(QSaveFile& file, std::string_view bytes) {
    return file.write(bytes.data(), static_cast<qint64>(bytes.size())) ==
           static_cast<qint64>(bytes.size());
}

bool AtomicFileWriter::Flush(QSaveFile& file) {
    return file.flush();
}

bool AtomicFileWriter::Commit(QSaveFile& file) {
    return file.commit();
}

}  // namespace velmora::app
