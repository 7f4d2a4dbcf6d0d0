// Replaces a file as a whole or not at all: the bytes go to a temporary file
// beside the target, which is renamed over it only when everything was written.
#pragma once

#include <QFileDevice>

#include <QString>

#include <filesystem>
#include <string_view>

class QSaveFile;

namespace velmora::app {

class AtomicFileWriter {
  public:
    virtual ~AtomicFileWriter() = default;

    // Creates the folder when missing. On failure the target is untouched
    // and no temporary file is left behind.
    bool Write(const std::filesystem::path& path, std::string_view bytes,
               QFileDevice::Permissions permissions = {});

    // Why the latest Write failed, as the system put it; empty after a success.
    const QString& LastError() const { return lastError_; }

  protected:
    // The steps that can fail; tests make them fail.
    virtual bool WriteBytes(QSaveFile& file, std::string_view bytes);
    virtual bool Flush(QSaveFile& file);
    virtual bool Commit(QSaveFile& file);

  private:
    bool Fail(QSaveFile* file, QString reason);

    QString lastError_;
};

QString ToQString(const std::filesystem::path& path);

}  // namespace velmora::app
