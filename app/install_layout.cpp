#include "app/install_layout.h"

#include <system_error>

namespace velmora::app {
namespace {

// Anything at all at `path` (a file, a folder, even a dangling link) counts as
// present, as the cleaner launcher counts it.
bool Present(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

}  // namespace

bool IsInstalledTree(const std::filesystem::path& programFolder) {
    std::error_code error;
    return std::filesystem::is_directory(programFolder / kInstalledCompanions, error);
}

std::filesystem::path CompanionFolder(const std::filesystem::path& programFolder) {
    if (IsInstalledTree(programFolder)) {
        return (programFolder / kInstalledCompanions).lexically_normal();
    }
    return programFolder;
}

std::filesystem::path CleanerFolder(const std::filesystem::path& programFolder,
                                    const std::filesystem::path& dataFolder,
                                    std::string_view cleanerName) {
    if (!IsInstalledTree(programFolder) || Present(programFolder / cleanerName)) {
        return programFolder;
    }
    if (!dataFolder.empty() && Present(dataFolder / cleanerName)) {
        return dataFolder;
    }
    const std::filesystem::path companions = CompanionFolder(programFolder);
    // Without a data folder (no HOME at all) nothing can be written anywhere
    // but the installed tree, which is read-only for the seller.
    if (Present(companions / cleanerName) || dataFolder.empty()) {
        return companions;
    }
    return dataFolder;
}

}  // namespace velmora::app
