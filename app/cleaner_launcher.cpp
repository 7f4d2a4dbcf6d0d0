/*
 * Writes the carried cleaner image into the program folder when nothing occupies the cleaner's
 * path, then asks the user and starts the cleaner on Yes. The writer and the starter are injected,
 * so tests can replace the disk and the process start. The image is held as a span, a view that is
 * not copied, so its bytes must outlive the launcher.
 */
#include "app/cleaner_launcher.h"

#include <QProcess>

#include <system_error>
#include <utility>

namespace velmora::app {

bool StartDetached(const std::filesystem::path& program) {
    return QProcess::startDetached(ToQString(program), {});
}

CleanerLauncher::CleanerLauncher(std::filesystem::path programFolder,
                                 std::span<const unsigned char> image, ProcessStarter starter,
                                 std::shared_ptr<AtomicFileWriter> writer)
    : folder_(std::move(programFolder)),
      image_(image),
      starter_(std::move(starter)),
      writer_(std::move(writer)) {}

std::filesystem::path CleanerLauncher::CleanerPath() const {
    return folder_ / std::string(kCleanerFileName);
}

bool CleanerLauncher::EnsureImage() const {
    std::error_code error;
    // symlink_status checks a link itself rather than its target, so even a dangling link counts
    // as present and is left alone.
    const auto status = std::filesystem::symlink_status(CleanerPath(), error);
    if (error && error != std::errc::no_such_file_or_directory) {
        return false;  // cannot tell: better write nothing than replace what may be there
    }
    if (std::filesystem::exists(status)) {
        return false;
    }
    const std::string_view bytes(reinterpret_cast<const char*>(image_.data()), image_.size());
    // Read, write and execute for the owner, read and execute for group and others: mode 0755.
    const auto executable = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                            QFileDevice::ExeOwner | QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                            QFileDevice::ReadOther | QFileDevice::ExeOther;
    return writer_->Write(CleanerPath(), bytes, executable);
}

void CleanerLauncher::Run(ui::Controls& window) const {
    // The result is not used: the user is asked whether or not the image was written.
    EnsureImage();
    if (window.MessageBox(ui::kPromptTitle, kCleanerQuestion, ui::MessageButtons::YesNo) ==
        ui::MessageAnswer::Yes) {
        starter_(CleanerPath());
    }
}

}  // namespace velmora::app
