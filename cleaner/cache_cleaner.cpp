#include "cleaner/cache_cleaner.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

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
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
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
    int fd_ = -1;
};

int OpenDirectoryNoFollow(int parent, const char* name) {
    return openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The cache folder, open, reached from its base one component at a time
// without following a link or entering another mount, with the base's mount;
// invalid when it cannot be reached that way.
struct ReachedFolder {
    Fd folder;
    MountPlace base;
};

ReachedFolder OpenCacheFolder(const CacheFolder& folder, const MountOf& mountOf) {
    if (folder.base.empty() || folder.relative.has_root_path()) {
        return {};
    }
    // The base is what the user's environment names: links in it are theirs.
    Fd current(open(folder.base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!current.Valid()) {
        return {};
    }
    const std::optional<MountPlace> base = mountOf(current.Get());
    if (!base) {
        return {};
    }
    for (const std::filesystem::path& component : folder.relative) {
        const std::string name = component.string();
        if (name.empty() || name == ".") {
            continue;
        }
        if (name == "..") {
            return {};  // would climb out of the base
        }
        current = Fd(OpenDirectoryNoFollow(current.Get(), name.c_str()));
        if (!current.Valid()) {
            return {};
        }
        // A mount on the way down (a bind mount of a folder from elsewhere
        // as ~/.cache/chromium, say) leads out of the base.
        if (mountOf(current.Get()) != base) {
            return {};
        }
    }
    return {std::move(current), *base};
}

// What a name in a folder stands for, as a lookup that follows no link sees
// it; a name that something is mounted over shows the mounted thing.
struct EntryInfo {
    mode_t mode = 0;
    std::uintmax_t size = 0;
    std::uint64_t device = 0;
    std::optional<std::uint64_t> mount;  // when the system tells it
};

std::optional<EntryInfo> LookAt(int dirFd, const char* name, int flags) {
    struct statx info {};
    if (statx(dirFd, name, flags | AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
              STATX_TYPE | STATX_SIZE | STATX_MNT_ID, &info) != 0 ||
        (info.stx_mask & STATX_TYPE) == 0) {
        return std::nullopt;
    }
    EntryInfo entry;
    entry.mode = info.stx_mode;
    entry.size = static_cast<std::uintmax_t>(info.stx_size);
    entry.device = makedev(info.stx_dev_major, info.stx_dev_minor);
    if ((info.stx_mask & STATX_MNT_ID) != 0) {
        entry.mount = info.stx_mnt_id;
    }
    return entry;
}

// The mount id from a file handle request, for kernels whose statx does not
// give it. The handle itself is not needed: the id comes back even when the
// file system cannot make one.
std::optional<std::uint64_t> MountIdOfHandle(int fd) {
    std::vector<unsigned char> buffer(sizeof(file_handle) + MAX_HANDLE_SZ);
    auto* handle = reinterpret_cast<file_handle*>(buffer.data());
    handle->handle_bytes = MAX_HANDLE_SZ;
    int mountId = -1;
    if (name_to_handle_at(fd, "", handle, &mountId, AT_EMPTY_PATH) != 0 && errno != EOVERFLOW) {
        return std::nullopt;
    }
    if (mountId < 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(mountId);
}

// The "mnt_id:" line the kernel shows for an open descriptor.
std::optional<std::uint64_t> MountIdOfFdInfo(int fd) {
    std::ifstream info("/proc/self/fdinfo/" + std::to_string(fd));
    std::string key;
    std::uint64_t value = 0;
    while (info >> key) {
        if (key == "mnt_id:") {
            if (info >> value) {
                return value;
            }
            return std::nullopt;
        }
        info.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    return std::nullopt;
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

// Visits the entries below the directory open as `dirFd` that lie on the
// base's mount `base` (as `mountOf` tells for folders), without following
// links. `dirFd` is on `base`. The names in a directory are all read before
// any is visited, and each is looked at again as it is reached: a directory
// is entered only through a descriptor opened with O_NOFOLLOW and checked on
// its own.
template <typename OnFile, typename OnDirectoryDone>
void Walk(int dirFd, const MountPlace& base, const MountOf& mountOf, int depth, OnFile& onFile,
          OnDirectoryDone& onDirectoryDone) {
    // Where this folder really is, for the files in it: a file mounted over
    // a name (a bind mount of a single file) lies elsewhere.
    const std::optional<EntryInfo> here = LookAt(dirFd, "", AT_EMPTY_PATH);
    if (!here) {
        return;
    }
    for (const std::string& name : EntryNames(dirFd)) {
        const std::optional<EntryInfo> info = LookAt(dirFd, name.c_str(), 0);
        if (!info) {
            continue;
        }
        if (!S_ISDIR(info->mode)) {
            if (info->device != here->device ||
                (info->mount && here->mount && *info->mount != *here->mount)) {
                continue;  // a file mounted over this name: not ours
            }
            onFile(dirFd, name, *info);
            continue;
        }
        if (depth >= kMaxDepth) {
            continue;  // too deep: leave it alone
        }
        // Swapped for a link since the look above: the open fails and the
        // link stays.
        Fd sub(OpenDirectoryNoFollow(dirFd, name.c_str()));
        if (!sub.Valid()) {
            continue;
        }
        if (mountOf(sub.Get()) != base) {
            continue;  // another file system or a bind mount: leave it alone
        }
        Walk(sub.Get(), base, mountOf, depth + 1, onFile, onDirectoryDone);
        onDirectoryDone(dirFd, name);
    }
}

// Runs `Walk` over the cache folder reached from its base; false when it
// cannot be reached, and then nothing is visited.
template <typename OnFile, typename OnDirectoryDone>
bool WalkCacheFolder(const ReachedFolder& root, const MountOf& mountOf, OnFile onFile,
                     OnDirectoryDone onDirectoryDone) {
    if (!root.folder.Valid()) {
        return false;
    }
    Walk(root.folder.Get(), root.base, mountOf, 0, onFile, onDirectoryDone);
    return true;
}

std::optional<std::uintmax_t> SizeOf(const ReachedFolder& root, const MountOf& mountOf) {
    std::uintmax_t bytes = 0;
    const bool walked = WalkCacheFolder(
        root, mountOf,
        [&](int, const std::string&, const EntryInfo& file) {
            if (S_ISREG(file.mode)) {
                bytes += file.size;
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

std::optional<MountPlace> RealMountOf(int fd) {
    const std::optional<EntryInfo> info = LookAt(fd, "", AT_EMPTY_PATH);
    if (!info) {
        return std::nullopt;
    }
    std::optional<std::uint64_t> mount = info->mount;
    if (!mount) {
        mount = MountIdOfHandle(fd);
    }
    if (!mount) {
        mount = MountIdOfFdInfo(fd);
    }
    if (!mount) {
        return std::nullopt;  // a mount could not be told from its parent
    }
    return MountPlace{info->device, *mount};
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
                folder.outsideHome = true;
            }
            folder.path = locations.cacheHome / relative;
        }
        folders.push_back(std::move(folder));
    }
    return folders;
}

std::vector<CacheFolder> FindBrowserCaches(const CacheLocations& locations,
                                           const MountOf& mountOf) {
    std::vector<CacheFolder> found;
    for (CacheFolder& folder : KnownCacheFolders(locations)) {
        const ReachedFolder root = OpenCacheFolder(folder, mountOf);
        if (const std::optional<std::uintmax_t> bytes = SizeOf(root, mountOf)) {
            folder.bytes = *bytes;
            found.push_back(std::move(folder));
        }
    }
    return found;
}

CleanResult EmptyFolder(const CacheFolder& folder, const MountOf& mountOf) {
    CleanResult result;
    // From here on only this descriptor and those opened below it are used.
    const ReachedFolder root = OpenCacheFolder(folder, mountOf);
    const auto remove = [&](int dirFd, const std::string& name, int flags) {
        if (unlinkat(dirFd, name.c_str(), flags) == 0) {
            ++result.removed;
        } else {
            ++result.failed;
        }
    };
    WalkCacheFolder(
        root, mountOf,
        [&](int dirFd, const std::string& name, const EntryInfo&) { remove(dirFd, name, 0); },
        [&](int dirFd, const std::string& name) { remove(dirFd, name, AT_REMOVEDIR); });
    return result;
}

}  // namespace velmora::cleaner
