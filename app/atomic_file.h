// Replaces a file as a whole or not at all, for the window's saves: the
// settings files, CSV lists and the cleaner it hands out.
#pragma once

#include <QFileDevice>

#include <QString>

#include <filesystem>
#include <string_view>

#include "web/files.h"

namespace velmora::app {

class AtomicFileWriter {
  public:
    virtual ~AtomicFileWriter() = default;

    // Creates the folder when missing. On failure the target is untouched
    // and no temporary file is left behind. A link is followed to the file it
    // names; a folder, device, pipe or socket at the path is refused. An
    // existing file keeps its mode unless `permissions` are given; a new one
    // is made 0644 (less what the umask takes away).
    bool Write(const std::filesystem::path& path, std::string_view bytes,
               QFileDevice::Permissions permissions = {});

    // Why the latest Write failed, as the system put it; empty after a success.
    const QString& LastError() const { return lastError_; }

  protected:
    // Whether a step may go ahead; tests make one fail.
    virtual bool AllowStep(web::WriteStep) { return true; }

  private:
    QString lastError_;
};

QString ToQString(const std::filesystem::path& path);

}  // namespace velmora::app
