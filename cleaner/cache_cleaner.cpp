#include "cleaner/cache_cleaner.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <utility>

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
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { Reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            Reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }

  private:
    void Reset() {
        if (fd_ >= 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    int fd_;
};

int OpenDirectoryNoFollow(int parent, const char* name) {
    return openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The cache folder, open, reached from its base one component at a time
// without following a link; invalid when it cannot be reached that way.
Fd OpenCacheFolder(const CacheFolder& folder) {
    if (folder.base.empty() || folder.relative.has_root_path()) {
        return Fd();
    }
    // The base is what the user's environment names: links in it are theirs.
    Fd current(open(folder.base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (const std::filesystem::path& component : folder.relative) {
        if (!current.Valid()) {
            break;
        }
        const std::string name = component.string();
        if (name.empty() || name == ".") {
            continue;
        }
        if (name == "..") {
            return Fd();  // would climb out of the base
        }
        current = Fd(OpenDirectoryNoFollow(current.Get(), name.c_str()));
    }
    return current;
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

// Visits the entries below the directory open as `dirFd` that are on `device`
// (as `deviceOf` tells), without following links. `dirFd` is on `device`, and
// `dirStatDevice` is what fstat reports for it. The names in a directory are
// all read before any is visited, and each is looked at again as it is
// reached: a directory is entered only through a descriptor opened with
// O_NOFOLLOW and checked on its own.
template <typename OnFile, typename OnDirectoryDone>
void Walk(int dirFd, dev_t dirStatDevice, std::uint64_t device, const DeviceOf& deviceOf, int depth,
          OnFile& onFile, OnDirectoryDone& onDirectoryDone) {
    for (const std::string& name : EntryNames(dirFd)) {
        struct stat info {};
        if (fstatat(dirFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        if (!S_ISDIR(info.st_mode)) {
            if (info.st_dev != dirStatDevice) {
                continue;  // a file mounted over this name: not ours
            }
            onFile(dirFd, name, info);
            continue;
        }
        if (depth >= kMaxDepth) {
            continue;  // too deep: leave it alone
        }
        // Swapped for a link since the look above: the open fails and the
        // link stays.
        Fd sub(OpenDirectoryNoFollow(dirFd, name.c_str()));
        struct stat subInfo {};
        if (!sub.Valid() || fstat(sub.Get(), &subInfo) != 0) {
            continue;
        }
        const std::optional<std::uint64_t> subDevice = deviceOf(sub.Get());
        if (!subDevice || *subDevice != device) {
            continue;  // another file system: leave it alone
        }
        Walk(sub.Get(), subInfo.st_dev, device, deviceOf, depth + 1, onFile, onDirectoryDone);
        onDirectoryDone(dirFd, name);
    }
}

// Runs `Walk` over the cache folder open as `root`; false when its device
// cannot be told, and then nothing is visited.
template <typename OnFile, typename OnDirectoryDone>
bool WalkCacheFolder(const Fd& root, const DeviceOf& deviceOf, OnFile onFile,
                     OnDirectoryDone onDirectoryDone) {
    struct stat info {};
    if (!root.Valid() || fstat(root.Get(), &info) != 0) {
        return false;
    }
    const std::optional<std::uint64_t> device = deviceOf(root.Get());
    if (!device) {
        return false;
    }
    Walk(root.Get(), info.st_dev, *device, deviceOf, 0, onFile, onDirectoryDone);
    return true;
}

std::optional<std::uintmax_t> SizeOf(const Fd& root, const DeviceOf& deviceOf) {
    std::uintmax_t bytes = 0;
    const bool walked = WalkCacheFolder(
        root, deviceOf,
        [&](int, const std::string&, const struct stat& file) {
            if (S_ISREG(file.st_mode)) {
                bytes += static_cast<std::uintmax_t>(file.st_size);
            }
        },
        [](int, const std::string&) {});
    if (!walked) {
        return std::nullopt;
    }
    return bytes;
}

// `cacheHome` below `home` as a relative path ("." for `home` itself), or
// nothing when it is not inside the home folder.
std::optional<std::filesystem::path> InsideHome(const std::filesystem::path& home,
                                                const std::filesystem::path& cacheHome) {
    const std::filesystem::path relative =
        cacheHome.lexically_normal().lexically_relative(home.lexically_normal());
    if (relative.empty() || *relative.begin() == "..") {
        return std::nullopt;
    }
    return relative;
}

}  // namespace

std::optional<std::uint64_t> RealDeviceOf(int fd) {
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(info.st_dev);
}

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

std::vector<CacheFolder> KnownCacheFolders(const CacheLocations& locations) {
    std::vector<CacheFolder> folders;
    if (locations.home.empty()) {
        return folders;
    }
    // A cache home inside the home folder is walked from the home folder, so
    // that a ~/.cache that is a link is not followed either; one elsewhere is
    // a base of its own.
    const std::optional<std::filesystem::path> cacheInHome =
        InsideHome(locations.home, locations.cacheHome);
    for (const KnownCache& known : kKnownCaches) {
        CacheFolder folder;
        folder.browser = std::string(known.browser);
        const std::filesystem::path relative(std::string(known.relative));
        if (!known.underCacheHome) {
            folder.base = locations.home;
            folder.relative = relative;
            folder.path = locations.home / relative;
        } else {
            if (cacheInHome) {
                folder.base = locations.home;
                folder.relative = (*cacheInHome / relative).lexically_normal();
            } else {
                folder.base = locations.cacheHome;
                folder.relative = relative;
            }
            folder.path = locations.cacheHome / relative;
        }
        folders.push_back(std::move(folder));
    }
    return folders;
}

std::vector<CacheFolder> FindBrowserCaches(const CacheLocations& locations,
                                           const DeviceOf& deviceOf) {
    std::vector<CacheFolder> found;
    for (CacheFolder& folder : KnownCacheFolders(locations)) {
        const Fd root = OpenCacheFolder(folder);
        if (const std::optional<std::uintmax_t> bytes = SizeOf(root, deviceOf)) {
            folder.bytes = *bytes;
            found.push_back(std::move(folder));
        }
    }
    return found;
}

CleanResult EmptyFolder(const CacheFolder& folder, const DeviceOf& deviceOf) {
    CleanResult result;
    // From here on only this descriptor and those opened below it are used.
    const Fd root = OpenCacheFolder(folder);
    const auto remove = [&](int dirFd, const std::string& name, int flags) {
        if (unlinkat(dirFd, name.c_str(), flags) == 0) {
            ++result.removed;
        } else {
            ++result.failed;
        }
    };
    WalkCacheFolder(
        root, deviceOf,
        [&](int dirFd, const std::string& name, const struct stat&) { remove(dirFd, name, 0); },
        [&](int dirFd, const std::string& name) { remove(dirFd, name, AT_REMOVEDIR); });
    return result;
}

}  // namespace velmora::cleaner
