#include "cleaner/cache_cleaner.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "cleaner/cleaner_window.h"

namespace velmora::cleaner {
namespace {

namespace fs = std::filesystem;

void WriteFile(const fs::path& path, std::size_t bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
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
        const CleanResult result = EmptyFolder(cache.path);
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
    EXPECT_EQ(EmptyFolder(Home() / ".cache/google-chrome").removed, 0u);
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
    CleanerWindow window(Locations(), [&](QWidget*) {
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

}  // namespace
}  // namespace velmora::cleaner
