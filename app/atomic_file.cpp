#include "app/atomic_file.h"

#include <QDir>
#include <QSaveFile>
#include <QString>

namespace velmora::app {

QString ToQString(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

bool AtomicFileWriter::Write(const std::filesystem::path& path, std::string_view bytes,
                             QFileDevice::Permissions permissions) {
    if (!QDir().mkpath(ToQString(path.parent_path()))) {
        return false;
    }
    QSaveFile file(ToQString(path));
    // Writing the target in place would defeat the purpose.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    // Set on the temporary file, so the target never exists without them.
    if (permissions && !file.setPermissions(permissions)) {
        file.cancelWriting();
        return false;
    }
    if (!WriteBytes(file, bytes) || !Flush(file)) {
        file.cancelWriting();
        return false;
    }
    return Commit(file);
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
