#include "cleaner/cache_cleaner.h"

#include <QTemporaryDir>

#include <fcntl.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <ostream>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cleaner/cleaner_window.h"
#include "tests/support/own_mount_namespace.h"

namespace velmora::cleaner {
namespace {

namespace fs = std::filesystem;

void WriteFile(const fs::path& path, std::size_t bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Everything below `root`, links not followed, with the sizes of the files:
// equal before and after a clean when nothing there was touched.
std::vector<std::string> Tree(const fs::path& root) {
    std::vector<std::string> entries;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        std::string line = entry.path().lexically_relative(root).string();
        if (entry.is_symlink()) {
            line += " -> " + fs::read_symlink(entry.path()).string();
        } else if (entry.is_regular_file()) {
            line += " " + std::to_string(entry.file_size());
        }
        entries.push_back(std::move(line));
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

CacheFolder Known(const CacheLocations& locations, const std::string& browser) {
    for (CacheFolder& folder : KnownCacheFolders(locations)) {
        if (folder.browser == browser) {
            return folder;
        }
    }
    ADD_FAILURE() << "no known cache folder for " << browser;
    return {};
}

std::vector<std::string> Browsers(const std::vector<CacheFolder>& folders) {
    std::vector<std::string> names;
    for (const CacheFolder& folder : folders) {
        names.push_back(folder.browser);
    }
    return names;
}

// Where the folder open as `fd` is, as the system names it.
fs::path PathOf(int fd) {
    std::error_code error;
    return fs::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
}

bool SameFile(int fd, const fs::path& path) {
    struct stat open {};
    struct stat named {};
    return fstat(fd, &open) == 0 && lstat(path.c_str(), &named) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

// The real mounts; `action` runs once, with the descriptor, when the cleaner
// first asks about a folder directly inside `parent`: by then it has listed
// the names in `parent` and opened that one folder. A test does its swapping
// there.
MountOf RealMountsRunningInside(const fs::path& parent, std::function<void(int fd)> action) {
    auto done = std::make_shared<bool>(false);
    return [=](int fd) {
        if (!*done) {
            const int up = openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            const bool inside = up >= 0 && SameFile(up, parent);
            if (up >= 0) {
                close(up);
            }
            if (inside) {
                *done = true;
                action(fd);
            }
        }
        return RealMountOf(fd);
    };
}

// Every folder at or below `mounted` stands on `place`, every other on
// {1, 1}: a mount as the cleaner would see it, without mounting anything.
MountOf SimulatedMount(const fs::path& mounted, MountPlace place) {
    const fs::path real = fs::weakly_canonical(mounted);
    return [=](int fd) -> std::optional<MountPlace> {
        const fs::path relative = PathOf(fd).lexically_relative(real);
        const bool below = !relative.empty() && *relative.begin() != "..";
        return below ? place : MountPlace{1, 1};
    };
}

// A home folder with two browsers' caches, their profiles beside them, and
// links from inside a cache to things that must survive a clean.
class CleanerHome : public ::testing::Test {
  protected:
    void SetUp() override {
        WriteFile(Home() / ".cache/chromium/Default/Cache/Cache_Data/data_1", 100);
        WriteFile(Home() / ".cache/chromium/Default/Code Cache/js/index", 20);
        WriteFile(Home() / ".cache/mozilla/firefox/abc.default/cache2/entries/E1", 50);
        WriteFile(Home() / ".config/chromium/Default/Cookies", 7);
        WriteFile(Home() / ".config/chromium/Default/Login Data", 7);
        WriteFile(Home() / ".config/chromium/Default/History", 7);
        WriteFile(Home() / ".mozilla/firefox/abc.default/cookies.sqlite", 7);
        WriteFile(Home() / ".mozilla/firefox/abc.default/places.sqlite", 7);
        WriteFile(Outside() / "keep.txt", 1000);
        fs::create_directory_symlink(Outside(), Home() / ".cache/chromium/Default/linked-folder");
        fs::create_symlink(Outside() / "keep.txt", Home() / ".cache/chromium/linked-file");
    }

    fs::path Home() const { return fs::path(dir_.path().toStdString()) / "home"; }
    fs::path Outside() const { return fs::path(dir_.path().toStdString()) / "outside"; }
    CacheLocations Locations() const { return {Home(), Home() / ".cache"}; }

    QTemporaryDir dir_;
};

TEST_F(CleanerHome, ListsTheCachesThatExistWithTheirSizes) {
    const std::vector<CacheFolder> caches = FindBrowserCaches(Locations());
    ASSERT_EQ(caches.size(), 2u);
    EXPECT_EQ(caches[0].browser, "Chromium");
    EXPECT_EQ(caches[0].path, Home() / ".cache/chromium");
    EXPECT_EQ(caches[0].bytes, 120u);  // the linked folder's and file's bytes do not count
    EXPECT_EQ(caches[1].browser, "Firefox");
    EXPECT_EQ(caches[1].bytes, 50u);
}

TEST_F(CleanerHome, EmptiesTheCachesAndNothingElse) {
    for (const CacheFolder& cache : FindBrowserCaches(Locations())) {
        const CleanResult result = EmptyFolder(cache);
        EXPECT_EQ(result.failed, 0u);
        EXPECT_TRUE(fs::is_directory(cache.path));
        EXPECT_TRUE(fs::is_empty(cache.path)) << cache.path;
    }
    for (const char* kept :
         {".config/chromium/Default/Cookies", ".config/chromium/Default/Login Data",
          ".config/chromium/Default/History", ".mozilla/firefox/abc.default/cookies.sqlite",
          ".mozilla/firefox/abc.default/places.sqlite"}) {
        EXPECT_TRUE(fs::exists(Home() / kept)) << kept;
    }
    // The links went, what they pointed to stayed.
    EXPECT_EQ(fs::file_size(Outside() / "keep.txt"), 1000u);
}

TEST_F(CleanerHome, ACacheFolderThatIsALinkIsNeitherListedNorEmptied) {
    fs::create_directory_symlink(Outside(), Home() / ".cache/google-chrome");
    for (const CacheFolder& cache : FindBrowserCaches(Locations())) {
        EXPECT_NE(cache.browser, "Google Chrome");
    }
    for (const CacheFolder& known : KnownCacheFolders(Locations())) {
        if (known.browser == "Google Chrome") {
            EXPECT_EQ(EmptyFolder(known).removed, 0u);
        }
    }
    EXPECT_TRUE(fs::exists(Outside() / "keep.txt"));
}

TEST_F(CleanerHome, TheCacheHomeFollowsTheEnvironment) {
    const std::string home = Home().string();
    const std::string cache = (Home() / "elsewhere").string();
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    EXPECT_EQ(LocationsFromEnvironment().cacheHome, Home() / "elsewhere");
    setenv("XDG_CACHE_HOME", "relative/ignored", 1);
    EXPECT_EQ(LocationsFromEnvironment().cacheHome, Home() / ".cache");
    unsetenv("XDG_CACHE_HOME");
    EXPECT_EQ(LocationsFromEnvironment().cacheHome, Home() / ".cache");
}

TEST_F(CleanerHome, TheWindowCleansOnlyAfterConfirmation) {
    bool answer = false;
    int asked = 0;
    CleanerWindow window(Locations(), [&](QWidget*, const QString&) {
        ++asked;
        return answer;
    });
    window.CleanAll();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(FindBrowserCaches(Locations())[0].bytes, 120u);
    answer = true;
    window.CleanAll();
    EXPECT_EQ(asked, 2);
    for (const CacheFolder& cache : FindBrowserCaches(Locations())) {
        EXPECT_EQ(cache.bytes, 0u);
    }
}

// The reproducer of issue 10, word for word: HOME=R/home relative to the
// working folder, ~/.cache/mozilla a relative link out of the home folder.
TEST(CleanerReproducer, ALinkedParentOfACacheFolderIsNotFollowed) {
    QTemporaryDir dir;
    const fs::path root(dir.path().toStdString());
    const fs::path previous = fs::current_path();
    const char* oldHome = std::getenv("HOME");
    const std::optional<std::string> savedHome =
        oldHome ? std::optional<std::string>(oldHome) : std::nullopt;
    fs::current_path(root);
    fs::create_directories("R/home/.cache");
    fs::create_directories("R/out/firefox/p");
    std::ofstream("R/out/firefox/p/keep.txt") << "x\n";
    fs::create_directory_symlink("../../out", "R/home/.cache/mozilla");
    setenv("HOME", "R/home", 1);
    unsetenv("XDG_CACHE_HOME");

    const CacheLocations locations = LocationsFromEnvironment();
    EXPECT_TRUE(FindBrowserCaches(locations).empty());
    int asked = 0;
    CleanerWindow window(locations, [&](QWidget*, const QString&) {
        ++asked;
        return true;
    });
    window.CleanAll();
    EXPECT_EQ(asked, 0);  // nothing listed, nothing to confirm
    for (const CacheFolder& folder : KnownCacheFolders(locations)) {
        EXPECT_EQ(EmptyFolder(folder).removed, 0u) << folder.browser;
    }
    EXPECT_EQ(ReadFile("R/out/firefox/p/keep.txt"), "x\n");

    fs::current_path(previous);
    if (savedHome) {
        setenv("HOME", savedHome->c_str(), 1);
    } else {
        unsetenv("HOME");
    }
}

// For every known cache folder, under the default cache home and under one
// outside the home folder, each component of the path from the base down to
// the folder in turn is a link to a copy of the rest of the path outside:
// nothing is listed and nothing outside is removed.
TEST(CleanerLinkedParents, ALinkAtAnyDepthIsNotFollowed) {
    for (const bool cacheHomeOutside : {false, true}) {
        QTemporaryDir probeDir;
        const fs::path probeRoot(probeDir.path().toStdString());
        const CacheLocations probe{probeRoot / "home", cacheHomeOutside
                                                           ? probeRoot / "xdg-cache"
                                                           : probeRoot / "home/.cache"};
        for (const CacheFolder& shape : KnownCacheFolders(probe)) {
            const std::vector<fs::path> components(shape.relative.begin(), shape.relative.end());
            for (std::size_t depth = 0; depth < components.size(); ++depth) {
                SCOPED_TRACE(shape.browser + ": " + shape.relative.string() + ", link at " +
                             components[depth].string() +
                             (cacheHomeOutside ? " (cache home outside)" : ""));
                QTemporaryDir dir;
                const fs::path root(dir.path().toStdString());
                const CacheLocations locations{
                    root / "home", cacheHomeOutside ? root / "xdg-cache" : root / "home/.cache"};
                const CacheFolder folder = Known(locations, shape.browser);
                ASSERT_EQ(folder.relative, shape.relative);
                fs::path above = folder.base;
                fs::path below = root / "outside";
                for (std::size_t i = 0; i < depth; ++i) {
                    above /= components[i];
                }
                for (std::size_t i = depth + 1; i < components.size(); ++i) {
                    below /= components[i];
                }
                WriteFile(below / "p/keep.txt", 10);
                fs::create_directories(above);
                fs::create_directory_symlink(root / "outside", above / components[depth]);
                fs::create_directories(locations.home);
                ASSERT_TRUE(fs::exists(folder.path / "p/keep.txt"));  // the link leads out
                const std::vector<std::string> before = Tree(root / "outside");

                EXPECT_TRUE(FindBrowserCaches(locations).empty());
                for (const CacheFolder& known : KnownCacheFolders(locations)) {
                    const CleanResult result = EmptyFolder(known);
                    EXPECT_EQ(result.removed, 0u) << known.browser;
                    EXPECT_EQ(result.failed, 0u) << known.browser;
                }
                EXPECT_EQ(Tree(root / "outside"), before);
                EXPECT_EQ(fs::file_size(below / "p/keep.txt"), 10u);
            }
        }
    }
}

// The same folders made for real are found and emptied: the walk reaches them.
TEST(CleanerLinkedParents, EveryKnownFolderIsReachedWhenNothingIsALink) {
    for (const bool cacheHomeOutside : {false, true}) {
        QTemporaryDir dir;
        const fs::path root(dir.path().toStdString());
        const CacheLocations locations{
            root / "home", cacheHomeOutside ? root / "xdg-cache" : root / "home/.cache"};
        const std::vector<CacheFolder> known = KnownCacheFolders(locations);
        ASSERT_FALSE(known.empty());
        for (const CacheFolder& folder : known) {
            WriteFile(folder.path / "sub/entry", 3);
        }
        const std::vector<CacheFolder> found = FindBrowserCaches(locations);
        EXPECT_EQ(Browsers(found), Browsers(known));
        for (const CacheFolder& folder : found) {
            EXPECT_EQ(folder.bytes, 3u) << folder.browser;
            const CleanResult result = EmptyFolder(folder);
            EXPECT_EQ(result.removed, 2u) << folder.browser;
            EXPECT_EQ(result.failed, 0u) << folder.browser;
            EXPECT_TRUE(fs::is_empty(folder.path)) << folder.browser;
        }
    }
}

// A cache home outside the home folder is the user's own choice of base:
// links in its own path are followed, links below it are not.
TEST(CleanerLinkedParents, ACacheHomeOutsideTheHomeIsABaseOfItsOwn) {
    QTemporaryDir dir;
    const fs::path root(dir.path().toStdString());
    WriteFile(root / "real-cache/chromium/data", 5);
    WriteFile(root / "outside/firefox/keep.txt", 5);
    fs::create_directory_symlink(root / "real-cache", root / "xdg-cache");
    fs::create_directory_symlink(root / "outside", root / "real-cache/mozilla");
    fs::create_directories(root / "home");
    const CacheLocations locations{root / "home", root / "xdg-cache"};
    const std::vector<CacheFolder> found = FindBrowserCaches(locations);
    ASSERT_EQ(Browsers(found), std::vector<std::string>{"Chromium"});
    EXPECT_EQ(found[0].base, root / "xdg-cache");
    EXPECT_EQ(EmptyFolder(found[0]).removed, 1u);
    EXPECT_EQ(EmptyFolder(Known(locations, "Firefox")).removed, 0u);
    EXPECT_TRUE(fs::exists(root / "outside/firefox/keep.txt"));
}

TEST(CleanerLinkedParents, AClimbingPathReachesNothing) {
    QTemporaryDir dir;
    const fs::path root(dir.path().toStdString());
    WriteFile(root / "home/.cache/chromium/data", 5);
    WriteFile(root / "outside/keep.txt", 5);
    EXPECT_EQ(
        EmptyFolder({"Chromium", {}, root / "home/.cache/chromium", "../../../outside"}).removed,
        0u);
    EXPECT_EQ(EmptyFolder({"Chromium", {}, root / "home", root / "outside"}).removed, 0u);
    EXPECT_TRUE(fs::exists(root / "outside/keep.txt"));
    EXPECT_TRUE(fs::exists(root / "home/.cache/chromium/data"));
}

// Listed, then a parent of the cache folder becomes a link before the user
// confirms: the clean walks from the home folder again and finds nothing.
TEST_F(CleanerHome, AParentSwappedForALinkAfterListingIsNotFollowed) {
    const std::vector<CacheFolder> caches = FindBrowserCaches(Locations());
    ASSERT_EQ(Browsers(caches), (std::vector<std::string>{"Chromium", "Firefox"}));
    WriteFile(Outside() / "firefox/abc.default/cache2/entries/E1", 50);
    const std::vector<std::string> before = Tree(Outside());
    fs::rename(Home() / ".cache/mozilla", Home() / ".cache/mozilla-moved");
    fs::create_directory_symlink(Outside(), Home() / ".cache/mozilla");

    const CleanResult result = EmptyFolder(caches[1]);
    EXPECT_EQ(result.removed, 0u);
    EXPECT_EQ(Tree(Outside()), before);
    // Nor does it chase the folder that was moved away.
    EXPECT_TRUE(fs::exists(Home() / ".cache/mozilla-moved/firefox/abc.default/cache2/entries/E1"));
}

// While the clean runs, a parent of the cache folder is swapped for a link to
// a look-alike tree: the clean goes on in the folder it holds open.
TEST_F(CleanerHome, AParentSwappedForALinkWhileCleaningDoesNotRedirectIt) {
    WriteFile(Outside() / "firefox/abc.default/cache2/entries/E1", 50);
    WriteFile(Outside() / "firefox/abc.default/cache2/E2", 50);
    WriteFile(Home() / ".cache/mozilla/firefox/abc.default/cache2/E2", 50);
    const std::vector<std::string> before = Tree(Outside());
    bool swapped = false;
    const MountOf swap = RealMountsRunningInside(Home() / ".cache/mozilla/firefox", [&](int) {
        fs::rename(Home() / ".cache/mozilla", Home() / ".cache/mozilla-moved");
        fs::create_directory_symlink(Outside(), Home() / ".cache/mozilla");
        swapped = true;
    });
    const CleanResult result = EmptyFolder(Known(Locations(), "Firefox"), swap);
    EXPECT_TRUE(swapped);
    EXPECT_EQ(result.failed, 0u);
    EXPECT_EQ(result.removed, 5u);  // E1, E2, entries, cache2, abc.default
    EXPECT_EQ(Tree(Outside()), before);
    EXPECT_TRUE(fs::is_empty(Home() / ".cache/mozilla-moved/firefox"));
}

// Folders in the cache folder are swapped for links to outside after their
// names were listed and before they are reached: the links are removed as
// links, the folders moved away and what the links point to are kept.
TEST_F(CleanerHome, FoldersSwappedForLinksBetweenListingAndDeletingAreNotFollowed) {
    const fs::path cache = Home() / ".cache/vivaldi";
    const std::vector<std::string> names = {"d0", "d1", "d2", "d3", "d4"};
    for (const std::string& name : names) {
        WriteFile(cache / name / "f", 4);
    }
    fs::create_directories(Home() / "stash");
    const std::vector<std::string> before = Tree(Outside());
    int swappedCount = 0;
    const MountOf swap = RealMountsRunningInside(cache, [&](int opened) {
        for (const std::string& name : names) {
            if (!SameFile(opened, cache / name)) {
                fs::rename(cache / name, Home() / "stash" / name);
                fs::create_directory_symlink(Outside(), cache / name);
                ++swappedCount;
            }
        }
    });
    const CleanResult result = EmptyFolder(Known(Locations(), "Vivaldi"), swap);
    EXPECT_EQ(swappedCount, 4);
    EXPECT_EQ(result.failed, 0u);
    EXPECT_EQ(result.removed, 6u);  // the folder reached, its file, four links
    EXPECT_TRUE(fs::is_empty(cache));
    EXPECT_EQ(Tree(Outside()), before);
    std::size_t kept = 0;
    for (const std::string& name : names) {
        kept += fs::exists(Home() / "stash" / name / "f") ? 1 : 0;
    }
    EXPECT_EQ(kept, 4u);
}

// A hard link in a cache to a file outside: removing it removes that name,
// the file outside keeps its content.
TEST_F(CleanerHome, AHardLinkToAFileOutsideRemovesOnlyTheLink) {
    fs::create_hard_link(Outside() / "keep.txt", Home() / ".cache/chromium/Default/hard");
    ASSERT_EQ(fs::hard_link_count(Outside() / "keep.txt"), 2u);
    const CleanResult result = EmptyFolder(Known(Locations(), "Chromium"));
    EXPECT_EQ(result.failed, 0u);
    EXPECT_TRUE(fs::is_empty(Home() / ".cache/chromium"));
    EXPECT_EQ(fs::hard_link_count(Outside() / "keep.txt"), 1u);
    EXPECT_EQ(ReadFile(Outside() / "keep.txt"), std::string(1000, 'x'));
}

struct MountCase {
    const char* name;
    MountPlace mounted;  // where the folder mounted inside the cache stands; the rest on {1, 1}
};

// A failing case names itself.
inline void PrintTo(const MountCase& c, std::ostream* os) {
    *os << c.name;
}

class MountInsideACache : public CleanerHome, public ::testing::WithParamInterface<MountCase> {};

// A folder inside a cache that stands on another mount, of another file
// system or a bind mount of the same one, is left alone with everything in
// it; the rest of the cache is emptied.
TEST_P(MountInsideACache, IsLeftAloneWithAllItHolds) {
    const fs::path mounted = Home() / ".cache/chromium/Default/Cache";
    const MountOf simulated = SimulatedMount(mounted, GetParam().mounted);
    const std::vector<CacheFolder> found = FindBrowserCaches(Locations(), simulated);
    ASSERT_EQ(Browsers(found), (std::vector<std::string>{"Chromium", "Firefox"}));
    EXPECT_EQ(found[0].bytes, 20u);

    const CleanResult result = EmptyFolder(found[0], simulated);
    EXPECT_EQ(result.failed, 1u);  // Default, which still holds the mount
    EXPECT_EQ(fs::file_size(mounted / "Cache_Data/data_1"), 100u);
    EXPECT_FALSE(fs::exists(Home() / ".cache/chromium/Default/Code Cache"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(Home() / ".cache/chromium/linked-file")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(Home() / ".cache/chromium/Default/linked-folder")));
    EXPECT_TRUE(fs::exists(Outside() / "keep.txt"));
}

INSTANTIATE_TEST_SUITE_P(Cases, MountInsideACache,
                         ::testing::Values(MountCase{"AnotherDevice", {2, 2}},
                                           MountCase{"BindMountOfTheSameDevice", {1, 2}}),
                         [](const auto& info) { return std::string(info.param.name); });

struct MountPointCase {
    const char* name;
    const char* mounted;  // below the home folder
    std::vector<std::string> listed;
};

// A failing case names itself.
inline void PrintTo(const MountPointCase& c, std::ostream* os) {
    *os << c.name;
}

class MountOnTheWay : public CleanerHome, public ::testing::WithParamInterface<MountPointCase> {};

// A mount on the way from the home folder down to a cache folder, or the
// cache folder itself a mount point: the walk does not cross it, so nothing
// there is listed or emptied.
TEST_P(MountOnTheWay, NothingBeyondItIsListedOrEmptied) {
    const MountPointCase& c = GetParam();
    const MountOf simulated = SimulatedMount(Home() / c.mounted, {1, 2});
    EXPECT_EQ(Browsers(FindBrowserCaches(Locations(), simulated)), c.listed);
    const std::vector<std::string> before = Tree(Home());
    for (const CacheFolder& folder : KnownCacheFolders(Locations())) {
        const bool listed =
            std::find(c.listed.begin(), c.listed.end(), folder.browser) != c.listed.end();
        if (!listed) {
            EXPECT_EQ(EmptyFolder(folder, simulated).removed, 0u) << folder.browser;
        }
    }
    if (c.listed.empty()) {
        EXPECT_EQ(Tree(Home()), before);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MountOnTheWay,
    ::testing::Values(MountPointCase{"TheCacheFolder", ".cache/chromium", {"Firefox"}},
                      MountPointCase{"AFolderAboveIt", ".cache/mozilla", {"Chromium"}},
                      MountPointCase{"TheCacheHome", ".cache", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A cache folder whose mount cannot be told is neither listed nor emptied.
TEST_F(CleanerHome, ACacheFolderOfUnknownMountIsNotTouched) {
    const MountOf unknown = [](int) -> std::optional<MountPlace> { return std::nullopt; };
    EXPECT_TRUE(FindBrowserCaches(Locations(), unknown).empty());
    EXPECT_EQ(EmptyFolder(Known(Locations(), "Chromium"), unknown).removed, 0u);
    const std::vector<CacheFolder> seen = FindBrowserCaches(Locations());
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0].browser, "Chromium");
    EXPECT_EQ(seen[0].bytes, 120u);  // every byte still there
}

// Real bind mounts of folders and a file from outside the home folder, on the
// same file system: inside a cache folder, as a cache folder and over a file
// in a cache. Listing and cleaning leave everything outside as it was.
TEST_F(CleanerHome, BindMountsFromOutsideAreNeitherCountedNorEmptied) {
    WriteFile(Outside() / "deep/keep2.txt", 7);
    WriteFile(Home() / ".cache/chromium/Default/bound-file", 0);
    fs::create_directories(Home() / ".cache/chromium/Default/bound-folder");
    fs::create_directories(Home() / ".cache/google-chrome");
    const std::vector<std::string> before = Tree(Outside());

    const testing::NamespaceRun run = testing::InOwnMountNamespace([&]() -> std::string {
        for (const auto& [source, target] :
             {std::pair{Outside(), Home() / ".cache/chromium/Default/bound-folder"},
              std::pair{Outside(), Home() / ".cache/google-chrome"},
              std::pair{Outside() / "keep.txt", Home() / ".cache/chromium/Default/bound-file"}}) {
            if (const std::string error = testing::BindMount(source, target); !error.empty()) {
                return "mount failed: " + error;
            }
        }
        std::string report;
        for (const CacheFolder& cache : FindBrowserCaches(Locations())) {
            report += cache.browser + " " + std::to_string(cache.bytes) + "; ";
        }
        for (const CacheFolder& folder : KnownCacheFolders(Locations())) {
            EmptyFolder(folder);
        }
        // Seen through the mounts, while they stand.
        report += fs::exists(Home() / ".cache/chromium/Default/bound-folder/deep/keep2.txt")
                      ? "kept"
                      : "removed";
        return report;
    });
    if (!run.skipped.empty()) {
        GTEST_SKIP() << "no mount namespace of its own: " << run.skipped;
    }
    EXPECT_EQ(run.output, "Chromium 120; Firefox 50; kept");
    EXPECT_EQ(Tree(Outside()), before);
    EXPECT_EQ(fs::file_size(Outside() / "keep.txt"), 1000u);
    // The home's own cache files went.
    EXPECT_FALSE(fs::exists(Home() / ".cache/chromium/Default/Code Cache"));
    EXPECT_FALSE(fs::exists(Home() / ".cache/mozilla/firefox/abc.default"));
}

// A cache home outside the home folder is cleaned, as the user chose it, and
// the question before the clean names each of its folders.
TEST(CleanerQuestion, NamesTheFoldersOutsideTheHomeFolder) {
    QTemporaryDir dir;
    const fs::path root(dir.path().toStdString());
    WriteFile(root / "home/.cache/chromium/data", 5);
    WriteFile(root / "home/.var/app/org.mozilla.firefox/cache/data", 5);
    WriteFile(root / "xdg-cache/chromium/data", 5);
    WriteFile(root / "xdg-cache/vivaldi/data", 5);

    QString inside;
    CleanerWindow home({root / "home", root / "home/.cache"}, [&](QWidget*, const QString& q) {
        inside = q;
        return false;
    });
    home.CleanAll();
    EXPECT_FALSE(inside.isEmpty());
    EXPECT_FALSE(inside.contains(QStringLiteral("不在主文件夹内"))) << inside.toStdString();

    QString outside;
    CleanerWindow elsewhere({root / "home", root / "xdg-cache"}, [&](QWidget*, const QString& q) {
        outside = q;
        return true;
    });
    elsewhere.CleanAll();
    EXPECT_TRUE(outside.contains(QStringLiteral("不在主文件夹内"))) << outside.toStdString();
    for (const char* folder : {"xdg-cache/chromium", "xdg-cache/vivaldi"}) {
        EXPECT_TRUE(outside.contains(QString::fromStdString((root / folder).string())))
            << outside.toStdString();
        EXPECT_TRUE(fs::is_empty(root / folder)) << folder;
    }
    // The home's own folders are not listed as outside it.
    EXPECT_FALSE(outside.contains(QStringLiteral(".var"))) << outside.toStdString();
    EXPECT_TRUE(fs::is_empty(root / "home/.var/app/org.mozilla.firefox/cache"));
}

}  // namespace
}  // namespace velmora::cleaner
