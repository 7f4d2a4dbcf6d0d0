// Puts the browser-cache cleaner that the program carries next to the program
// and starts it when the user agrees.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include "app/atomic_file.h"
#include "ui/controls.h"

namespace velmora::app {

inline constexpr std::string_view kCleanerFileName = "CCleaner.exe";
inline constexpr std::string_view kCleanerQuestion =
    "当排名突然查询不了或者查询不准确等问题，请先用本功能清除一下IE垃圾。\r\n"
    "清理请按是，不清理请按否。\r\n"
    "无需配置,点击的运行清洁器即可！";

// Starts `program` with no arguments and without waiting for it. The path is
// handed over as the program itself: no shell, no command-line parsing.
using ProcessStarter = std::function<bool(const std::filesystem::path& program)>;
bool StartDetached(const std::filesystem::path& program);

class CleanerLauncher {
  public:
    CleanerLauncher(
        std::filesystem::path programFolder, std::span<const unsigned char> image,
        ProcessStarter starter = StartDetached,
        std::shared_ptr<AtomicFileWriter> writer = std::make_shared<AtomicFileWriter>());

    std::filesystem::path CleanerPath() const;

    // Writes the image, executable, when nothing at all (file, directory or
    // link) is at the cleaner's path; whatever is there is used unchanged.
    // Failures are silent. Returns true when it wrote the file.
    bool EnsureImage() const;

    // The buttons' action: ensure the image, ask, and start the cleaner on Yes.
    void Run(ui::Controls& window) const;

  private:
    std::filesystem::path folder_;
    std::span<const unsigned char> image_;
    ProcessStarter starter_;
    std::shared_ptr<AtomicFileWriter> writer_;
};

}  // namespace velmora::app
