// Finds the current user's browser cache folders and empties them, touching
// nothing but the caches: no cookies, passwords, history or profiles, and no
// symbolic link is ever followed, neither on the way from the home folder
// down to a cache folder nor inside one.
//
// A cache folder is reached from its base (the home folder, or a cache home
// that is not inside it) one path component at a time with
// openat(O_NOFOLLOW | O_DIRECTORY), and all later work is done relative to the
// descriptors that walk opened, never through a path string. Renaming or
// swapping any folder for a link after that cannot send the cleaner elsewhere.
//
// Nor does the cleaner cross into another mount: every folder on the way down
// and inside a cache must lie on the base's own mount, as its mount id (not
// only its device) tells. A bind mount of a folder from elsewhere, even from
// the same file system, is left alone with everything in it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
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
    std::filesystem::path path;  // base / relative, for showing only
    // Opened as it is named (links in it followed): the home folder, or the
    // cache home when that is not inside the home folder.
    std::filesystem::path base;
    // Walked below `base` one component at a time, following no link; a ".."
    // component, or an absolute path, reaches nothing.
    std::filesystem::path relative;
    // The base is a cache home outside the home folder: the user is told so
    // before anything there is removed.
    bool outsideHome = false;
    std::uintmax_t bytes = 0;
};

// Where an open folder lies: the device of its file system and the mount it
// was reached through. Two bind mounts of one file system share the device
// and differ in the mount.
struct MountPlace {
    std::uint64_t device = 0;
    std::uint64_t mount = 0;

    friend bool operator==(const MountPlace&, const MountPlace&) = default;
};

// Reports where the folder open as `fd` lies, or nothing when that cannot be
// told. Tests stand mounts in here.
using MountOf = std::function<std::optional<MountPlace>(int fd)>;
// From statx's mount id, or name_to_handle_at's, or the descriptor's entry in
// /proc where neither tells it.
std::optional<MountPlace> RealMountOf(int fd);

// Every known browser cache folder for `locations`, whether it exists or not.
std::vector<CacheFolder> KnownCacheFolders(const CacheLocations& locations);

// The known browser cache folders that the walk from their base reaches as
// real directories on the base's mount (a folder that is a link or a mount
// point, or lies below one, is left out), with the bytes in them.
std::vector<CacheFolder> FindBrowserCaches(const CacheLocations& locations,
                                           const MountOf& mountOf = RealMountOf);

struct CleanResult {
    std::uintmax_t removed = 0;  // files, links and folders removed
    std::uintmax_t failed = 0;   // entries that could not be removed
};

// Walks from `folder.base` down `folder.relative` again (the path shown when
// it was found is not trusted) and removes everything inside the folder it
// reaches, keeping that folder itself. Links are removed as links; their
// targets stay, and so does the file a hard link shares its data with. Only
// the base's own mount is touched: a folder or file inside the cache that is
// a mount point (another file system, or a bind mount of anything) is left
// alone with all it holds. A folder that cannot be reached without following
// a link or crossing a mount is not touched at all.
CleanResult EmptyFolder(const CacheFolder& folder, const MountOf& mountOf = RealMountOf);

}  // namespace velmora::cleaner
