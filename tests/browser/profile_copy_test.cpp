#include "browser/profile_copy.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace velmora::browser {
namespace {

namespace fs = std::filesystem;

class ProfileCopyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "profile-copy-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        base_ = pattern;
    }
    void TearDown() override { fs::remove_all(base_); }

    void Write(const fs::path& file, const std::string& text) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }

    fs::path base_;
};

// The sign-in travels; caches and the running browser's claim on the profile do not.
TEST_F(ProfileCopyTest, CopiesTheSignInAndLeavesOutCachesAndLocks) {
    const fs::path profile = base_ / "chromium";
    Write(profile / "Default" / "Cookies", "thor");
    Write(profile / "Local State", "{}");
    Write(profile / "Default" / "Cache" / "Cache_Data" / "data_0", "big");
    Write(profile / "Default" / "Code Cache" / "js" / "index", "big");
    Write(profile / "cache" / "x", "big");
    fs::create_symlink("host-123", profile / "SingletonLock");
    std::string problem;
    std::optional<ProfileCopy> copy = ProfileCopy::Make(profile, &problem);
    ASSERT_TRUE(copy) << problem;
    const fs::path folder = copy->Folder();
    std::ifstream cookies(folder / "Default" / "Cookies");
    std::string text;
    cookies >> text;
    EXPECT_EQ(text, "thor");
    EXPECT_TRUE(fs::exists(folder / "Local State"));
    EXPECT_FALSE(fs::exists(folder / "Default" / "Cache"));
    EXPECT_FALSE(fs::exists(folder / "Default" / "Code Cache"));
    EXPECT_FALSE(fs::exists(folder / "cache"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(folder / "SingletonLock")));
    // Only this user may look into the copy.
    struct stat info {};
    ASSERT_EQ(stat(folder.parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 077, 0u);
    copy.reset();
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(fs::exists(profile / "Default" / "Cookies"));
}

TEST_F(ProfileCopyTest, AProfileNotMadeYetGivesAnEmptyCopyAFileNone) {
    std::string problem;
    std::optional<ProfileCopy> empty = ProfileCopy::Make(base_ / "never", &problem);
    ASSERT_TRUE(empty) << problem;
    EXPECT_TRUE(fs::is_empty(empty->Folder()));
    Write(base_ / "file", "x");
    EXPECT_FALSE(ProfileCopy::Make(base_ / "file", &problem));
    EXPECT_NE(problem.find("no profile folder"), std::string::npos) << problem;
}

}  // namespace
}  // namespace velmora::browser
