// Finds the current user's browser cache folders and empties them, touching
// nothing but the caches: no cookies, passwords, history or profiles, and no
// symbolic link is ever followed out of a cache folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace velmora::cleaner {

struct CacheLocations {
    std::filesystem::path home;
    std::filesystem::path cacheHome;  // where programs keep their caches
};

// From HOME and XDG_CACHE_HOME (default: HOME/.cache).
CacheLocations LocationsFromEnvironment();

struct CacheFolder {
    std::string browser;
    std::filesystem::path path;
    std::uintmax_t bytes = 0;
};

// The known browser cache folders that exist as real directories (a folder
// that is itself a symbolic link is left out), with the bytes in them.
std::vector<CacheFolder> FindBrowserCaches(const CacheLocations& locations);

// Bytes of the regular files below `folder`, not following links nor
// entering other file systems.
std::uintmax_t FolderSize(const std::filesystem::path& folder);

struct CleanResult {
    std::uintmax_t removed = 0;  // files, links and folders removed
    std::uintmax_t failed = 0;   // entries that could not be removed
};

// Removes everything inside `folder` and keeps the folder itself. Links are
// removed as links; their targets stay. Other file systems mounted inside are
// left alone. A `folder` that is a link is not touched at all.
CleanResult EmptyFolder(const std::filesystem::path& folder);

}  // namespace velmora::cleaner
