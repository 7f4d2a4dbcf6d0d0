#include "app/install_layout.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

namespace velmora::app {
namespace {

namespace fs = std::filesystem;

constexpr char kCleaner[] = "CCleaner.exe";

// A scratch folder of its own for each test, removed afterwards.
class ScratchTree : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "velmora-layout-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
    }
    void TearDown() override { fs::remove_all(root_); }

    // An installed tree as the package lays it out: usr/bin and usr/lib/velmora.
    fs::path Installed() {
        fs::create_directories(root_ / "usr/bin");
        fs::create_directories(root_ / "usr/lib/velmora");
        return root_ / "usr/bin";
    }
    // A build tree: the program and its plugins in one folder.
    fs::path BuildTree() {
        fs::create_directories(root_ / "build/app");
        return root_ / "build/app";
    }
    fs::path Data() { return root_ / "home/.local/share/velmora"; }
    static void Touch(const fs::path& file) {
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "cleaner";
    }

    fs::path root_;
};

TEST_F(ScratchTree, ABuildTreeKeepsItsPluginsBesideTheProgram) {
    const fs::path program = BuildTree();
    EXPECT_FALSE(IsInstalledTree(program));
    EXPECT_EQ(CompanionFolder(program), program);
}

TEST_F(ScratchTree, AnInstalledTreeHasItsPluginsInLibVelmora) {
    const fs::path program = Installed();
    EXPECT_TRUE(IsInstalledTree(program));
    EXPECT_EQ(CompanionFolder(program), root_ / "usr/lib/velmora");
}

// The same tree moved elsewhere still finds them: nothing names the prefix.
TEST_F(ScratchTree, AMovedInstalledTreeStillFindsItsPlugins) {
    Installed();
    fs::rename(root_ / "usr", root_ / "opt");
    EXPECT_EQ(CompanionFolder(root_ / "opt/bin"), root_ / "opt/lib/velmora");
}

// A build tree writes and starts the cleaner beside the program, as always,
// whatever the data folder holds.
TEST_F(ScratchTree, ABuildTreeKeepsTheCleanerBesideTheProgram) {
    const fs::path program = BuildTree();
    Touch(Data() / kCleaner);
    EXPECT_EQ(CleanerFolder(program, Data(), kCleaner), program);
}

struct CleanerCase {
    const char* name;
    bool besideProgram;  // a cleaner left beside the program
    bool inData;         // one in the seller's data folder
    bool installed;      // the package's own in lib/velmora
    bool dataFolderKnown;
    const char* expected;  // "bin", "data" or "lib"
};

std::ostream& operator<<(std::ostream& out, const CleanerCase& row) {
    return out << row.name;
}

class InstalledCleaner : public ScratchTree, public ::testing::WithParamInterface<CleanerCase> {};

TEST_P(InstalledCleaner, IsFoundWhereItIsAndNeverWrittenBesideTheProgram) {
    const CleanerCase& row = GetParam();
    const fs::path program = Installed();
    if (row.besideProgram) {
        Touch(program / kCleaner);
    }
    if (row.inData) {
        Touch(Data() / kCleaner);
    }
    if (row.installed) {
        Touch(root_ / "usr/lib/velmora" / kCleaner);
    }
    const fs::path data = row.dataFolderKnown ? Data() : fs::path();
    const std::string expected = row.expected;
    const fs::path folder = expected == "bin"    ? program
                            : expected == "data" ? Data()
                                                 : root_ / "usr/lib/velmora";
    EXPECT_EQ(CleanerFolder(program, data, kCleaner), folder);
}

const CleanerCase kCleanerCases[] = {
    {"TheInstalledOne", false, false, true, true, "lib"},
    {"OneLeftBesideTheProgram", true, false, true, true, "bin"},
    {"TheSellersOwnInTheDataFolder", false, true, true, true, "data"},
    {"WrittenToTheDataFolderWhenNoneIsInstalled", false, false, false, true, "data"},
    {"TheInstalledFolderWithoutADataFolder", false, false, false, false, "lib"},
};

INSTANTIATE_TEST_SUITE_P(Cases, InstalledCleaner, ::testing::ValuesIn(kCleanerCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A folder named like the cleaner counts as present, as the launcher counts it.
TEST_F(ScratchTree, AFolderBesideTheProgramNamedLikeTheCleanerCounts) {
    const fs::path program = Installed();
    fs::create_directories(program / kCleaner);
    Touch(root_ / "usr/lib/velmora" / kCleaner);
    EXPECT_EQ(CleanerFolder(program, Data(), kCleaner), program);
}

}  // namespace
}  // namespace velmora::app
