/*
 * Adapts the web layer's atomic file write to Qt. Write converts Qt permission flags into a POSIX
 * mode and passes each write step through the overridable AllowStep hook. It keeps the failure
 * reason for LastError.
 */
#include "app/atomic_file.h"

#include <sys/stat.h>

#include <utility>

namespace velmora::app {
namespace {

// Sets one mode bit for each Qt flag present; for example ReadOwner|WriteOwner|ReadGroup|ReadOther
// gives 0644.
mode_t ModeOf(QFileDevice::Permissions permissions) {
    mode_t mode = 0;
    const std::pair<QFileDevice::Permission, mode_t> bits[] = {
        {QFileDevice::ReadOwner, S_IRUSR},  {QFileDevice::WriteOwner, S_IWUSR},
        {QFileDevice::ExeOwner, S_IXUSR},   {QFileDevice::ReadGroup, S_IRGRP},
        {QFileDevice::WriteGroup, S_IWGRP}, {QFileDevice::ExeGroup, S_IXGRP},
        {QFileDevice::ReadOther, S_IROTH},  {QFileDevice::WriteOther, S_IWOTH},
        {QFileDevice::ExeOther, S_IXOTH},
    };
    for (const auto& [permission, bit] : bits) {
        if (permissions.testFlag(permission)) {
            mode |= bit;
        }
    }
    return mode;
}

}  // namespace

QString ToQString(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

bool AtomicFileWriter::Write(const std::filesystem::path& path, std::string_view bytes,
                             QFileDevice::Permissions permissions) {
    web::AtomicWriteOptions options;
    // Empty flags leave forcedMode unset, so the web layer keeps or chooses the mode.
    if (permissions) {
        options.forcedMode = ModeOf(permissions);
    }
    options.allowStep = [this](web::WriteStep step) { return AllowStep(step); };
    const web::FileWrite written = web::WriteFileAtomically(path, bytes, options);
    // Cleared on success, so LastError never reports an earlier failure.
    lastError_ = written.ok ? QString() : QString::fromStdString(written.reason);
    return written.ok;
}

}  // namespace velmora::app
