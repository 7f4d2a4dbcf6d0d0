#include "cleaner/cache_cleaner.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace velmora::cleaner {
namespace {

// Deeper trees are left as they are rather than risk running out of
// descriptors; browser caches are a few levels deep.
constexpr int kMaxDepth = 64;

struct KnownCache {
    std::string_view browser;
    bool underCacheHome;  // else under the home folder
    std::string_view relative;
};

constexpr KnownCache kKnownCaches[] = {
    {"Chromium", true, "chromium"},
    {"Google Chrome", true, "google-chrome"},
    {"Google Chrome Beta", true, "google-chrome-beta"},
    {"Google Chrome Dev", true, "google-chrome-unstable"},
    {"Microsoft Edge", true, "microsoft-edge"},
    {"Brave", true, "BraveSoftware/Brave-Browser"},
    {"Vivaldi", true, "vivaldi"},
    {"Opera", true, "opera"},
    {"Firefox", true, "mozilla/firefox"},
    {"Epiphany", true, "epiphany"},
    {"Falkon", true, "falkon"},
    {"qutebrowser", true, "qutebrowser"},
    {"Firefox (Snap)", false, "snap/firefox/common/.cache/mozilla/firefox"},
    {"Chromium (Snap)", false, "snap/chromium/common/.cache/chromium"},
    {"Firefox (Flatpak)", false, ".var/app/org.mozilla.firefox/cache"},
    {"Chromium (Flatpak)", false, ".var/app/org.chromium.Chromium/cache"},
};

class Fd {
  public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }

  private:
    int fd_;
};

int OpenDirectoryNoFollow(int parent, const char* name) {
    return openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

std::vector<std::string> EntryNames(int dirFd) {
    std::vector<std::string> names;
    const int copy = dup(dirFd);
    if (copy < 0) {
        return names;
    }
    DIR* dir = fdopendir(copy);
    if (!dir) {
        close(copy);
        return names;
    }
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
    }
    closedir(dir);
    return names;
}

// Visits the entries below `dirFd` on the same device without following links.
template <typename OnFile, typename OnDirectoryDone>
void Walk(int dirFd, dev_t device, int depth, OnFile onFile, OnDirectoryDone onDirectoryDone) {
    for (const std::string& name : EntryNames(dirFd)) {
        struct stat info {};
        if (fstatat(dirFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            if (info.st_dev != device || depth >= kMaxDepth) {
                continue;  // another file system, or too deep: leave it alone
            }
            Fd sub(OpenDirectoryNoFollow(dirFd, name.c_str()));
            if (!sub.Valid()) {
                continue;
            }
            Walk(sub.Get(), device, depth + 1, onFile, onDirectoryDone);
            onDirectoryDone(dirFd, name);
        } else {
            onFile(dirFd, name, info);
        }
    }
}

bool IsRealDirectory(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::symlink_status(path, error).type() ==
           std::filesystem::file_type::directory;
}

}  // namespace

CacheLocations LocationsFromEnvironment() {
    CacheLocations locations;
    const char* home = std::getenv("HOME");
    locations.home = home ? home : "";
    const char* cache = std::getenv("XDG_CACHE_HOME");
    // Relative values are invalid by the convention and are ignored.
    if (cache && cache[0] == '/') {
        locations.cacheHome = cache;
    } else {
        locations.cacheHome = locations.home / ".cache";
    }
    return locations;
}

std::vector<CacheFolder> FindBrowserCaches(const CacheLocations& locations) {
    std::vector<CacheFolder> found;
    if (locations.home.empty()) {
        return found;
    }
    for (const KnownCache& known : kKnownCaches) {
        const std::filesystem::path path =
            (known.underCacheHome ? locations.cacheHome : locations.home) /
            std::string(known.relative);
        if (IsRealDirectory(path)) {
            found.push_back({std::string(known.browser), path, FolderSize(path)});
        }
    }
    return found;
}

std::uintmax_t FolderSize(const std::filesystem::path& folder) {
    Fd root(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (!root.Valid() || fstat(root.Get(), &info) != 0) {
        return 0;
    }
    std::uintmax_t bytes = 0;
    Walk(
        root.Get(), info.st_dev, 0,
        [&](int, const std::string&, const struct stat& file) {
            if (S_ISREG(file.st_mode)) {
                bytes += static_cast<std::uintmax_t>(file.st_size);
            }
        },
        [](int, const std::string&) {});
    return bytes;
}

CleanResult EmptyFolder(const std::filesystem::path& folder) {
    CleanResult result;
    Fd root(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (!root.Valid() || fstat(root.Get(), &info) != 0) {
        return result;
    }
    const auto remove = [&](int dirFd, const std::string& name, int flags) {
        if (unlinkat(dirFd, name.c_str(), flags) == 0) {
            ++result.removed;
        } else {
            ++result.failed;
        }
    };
    Walk(
        root.Get(), info.st_dev, 0,
        [&](int dirFd, const std::string& name, const struct stat&) { remove(dirFd, name, 0); },
        [&](int dirFd, const std::string& name) { remove(dirFd, name, AT_REMOVEDIR); });
    return result;
}

}  // namespace velmora::cleaner
