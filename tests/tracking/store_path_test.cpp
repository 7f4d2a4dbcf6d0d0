// Where the store lives, and the run lock within one process.
#include <gtest/gtest.h>

#include <ostream>

#include <map>
#include <string>

#include "tests/tracking/store_fixture.h"
#include "tracking/run_lock.h"
#include "tracking/store_path.h"

namespace velmora::tracking {
namespace {

// One environment, given as name to value, and the exact store path DefaultStorePath must build
// from it; the name also becomes the generated test's name and its printed label.
struct PathCase {
    const char* name;
    std::map<std::string, std::string> environment;
    std::string path;
};

// A failing case names itself.
inline void PrintTo(const PathCase& c, std::ostream* os) {
    *os << c.name;
}

class StorePath : public ::testing::TestWithParam<PathCase> {};

TEST_P(StorePath, FollowsTheDataFolderConvention) {
    const auto& environment = GetParam().environment;
    // Serves the case's map as the environment: a name missing from the map reads as unset
    // (nullopt), which differs from a name set to the empty string.
    const auto lookup = [&](std::string_view name) -> std::optional<std::string> {
        const auto found = environment.find(std::string(name));
        return found == environment.end() ? std::nullopt : std::optional(found->second);
    };
    EXPECT_EQ(DefaultStorePath(lookup).string(), GetParam().path);
}

// An absolute XDG_DATA_HOME wins, and an empty or relative one falls back to HOME plus
// .local/share. Non-ASCII folder names pass through unchanged, and with neither variable set the
// path is empty.
INSTANTIATE_TEST_SUITE_P(Cases, StorePath,
                         ::testing::Values(PathCase{"DataHome",
                                                    {{"XDG_DATA_HOME", "/d"}, {"HOME", "/h"}},
                                                    "/d/velmora/checks.sqlite3"},
                                           PathCase{
                                               "Home",
                                               {{"HOME", "/home/店主"}},
                                               "/home/店主/.local/share/velmora/checks.sqlite3"},
                                           PathCase{"EmptyDataHome",
                                                    {{"XDG_DATA_HOME", ""}, {"HOME", "/h"}},
                                                    "/h/.local/share/velmora/checks.sqlite3"},
                                           PathCase{"RelativeDataHomeIsIgnored",
                                                    {{"XDG_DATA_HOME", "data"}, {"HOME", "/h"}},
                                                    "/h/.local/share/velmora/checks.sqlite3"},
                                           PathCase{"Neither", {}, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// The lock file sits beside the store with .run-lock appended. Resetting the optional destroys the
// first attempt, which must release the lock, so the third NoWait attempt holds it where the
// second was only busy.
TEST(RunLock, TwoRunsInOneProcessExcludeEachOtherUntilTheFirstEnds) {
    testing::ScratchFolder folder;
    const auto store = folder / "checks.sqlite3";
    EXPECT_EQ(RunLockPath(store), folder / "checks.sqlite3.run-lock");
    std::optional<LockAttempt> first = RunLock::Acquire(store, LockWait::NoWait);
    ASSERT_TRUE(first->held()) << first->error;
    EXPECT_FALSE(first->waited);
    EXPECT_TRUE(RunLock::Acquire(store, LockWait::NoWait).busy);
    first.reset();
    EXPECT_TRUE(RunLock::Acquire(store, LockWait::NoWait).held());
}

// Even with Wait, a lock whose folder does not exist comes back at once, not held and with an
// error text.
TEST(RunLock, AnUnwritableFolderIsAnErrorNotAHang) {
    const LockAttempt attempt =
        RunLock::Acquire("/nonexistent-velmora-folder/checks.sqlite3", LockWait::Wait);
    EXPECT_FALSE(attempt.held());
    EXPECT_FALSE(attempt.error.empty());
}

}  // namespace
}  // namespace velmora::tracking
