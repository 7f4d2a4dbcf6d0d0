// velmora-check run as a process on what a seller types: the whole SKU, page
// numbers, keywords and category addresses, each refused before anything is
// fetched when it cannot mean a product or a list; and read on files that are
// no saved page.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <ostream>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/check_command.h"
#include "demo/demo_market.h"
#include "tests/cli/check_process.h"
#include "tests/tracking/store_fixture.h"

namespace velmora::cli {
namespace {

// One row of the table below: the words given after the program name, the exit status expected,
// and a piece of text to look for. The text is searched on standard error when the status is
// kExitUsage, and on standard output otherwise.
struct InputCase {
    const char* name;
    std::vector<std::string> arguments;
    int status;
    const char* said;  // on standard output for a check, on standard error for bad usage
};

// GoogleTest calls this to print a parameter, so a failing row shows its name rather than a dump
// of the struct's bytes.
void PrintTo(const InputCase& c, std::ostream* out) {
    *out << c.name;
}

// Each row gets its own demo market and its own scratch folder, so no row sees a store or a
// connection left by another.
class CheckInput : public ::testing::TestWithParam<InputCase> {
  protected:
    // RunCheck passes this address to the child as http_proxy, so every page the check asks for is
    // answered by the demo market on its local port.
    std::string Proxy() const { return "http://127.0.0.1:" + std::to_string(market.Port()); }

    demo::DemoMarket market;
    tracking::testing::ScratchFolder folder;
};

// A refused row must show four things: it exits with the usage status, never names page 1, prints
// nothing on standard output, and never creates the store file. Together these show it stopped
// before fetching or recording anything.
TEST_P(CheckInput, ExitsWithTheStatusOfWhatTheSellerMeant) {
    const InputCase& c = GetParam();
    // RunCheck adds this VELMORA_STORE after its own default of the same name, and the later
    // setting wins, so the child stores into this folder.
    const ProcessResult run =
        RunCheck(c.arguments, Proxy(), {}, {{"VELMORA_STORE", (folder / "c.sqlite3").string()}});
    EXPECT_EQ(run.status, c.status) << run.err;
    if (c.status == kExitUsage) {
        // Refused before any page was asked for.
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        // A message naming page 1, for progress or for a failure, would mean a fetch had been
        // tried.
        EXPECT_EQ(run.err.find("page 1"), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
        // The store path is passed to every row, so its absence shows a refused row never opened
        // the store.
        EXPECT_FALSE(std::filesystem::exists(folder / "c.sqlite3"));
    } else {
        // A check that ran reports its outcome on standard output, for example "found on page 3 at
        // position 5".
        EXPECT_NE(run.out.find(c.said), std::string::npos) << run.out;
    }
}

// On the demo, 手机壳's product 100012043978 stands on page 3 at position 5,
// and the jacket list's 100035728190 on page 9 at position 46.
INSTANTIATE_TEST_SUITE_P(
    Cases, CheckInput,
    ::testing::Values(
        InputCase{"WholeSkuFound",
                  {"keyword", "手机壳", "--sku", "100012043978", "--pages", "3"},
                  kExitFound,
                  "found on page 3 at position 5"},
        InputCase{"PieceOfTheSkuNotFound",
                  {"keyword", "手机壳", "--sku", "12043978", "--pages", "3"},
                  kExitNotFound,
                  "not found within 3 pages"},
        InputCase{"SkuOneIsNotTheFirstProduct",
                  {"keyword", "手机壳", "--sku", "1"},
                  kExitNotFound,
                  "not found on page 1"},
        InputCase{"SkuNotAllDigits",
                  {"keyword", "手机壳", "--sku", "10001204397x"},
                  kExitUsage,
                  "'10001204397x'"},
        InputCase{"EmptySku", {"keyword", "手机壳", "--sku", ""}, kExitUsage, "empty"},
        InputCase{"EmptyTitle", {"keyword", "手机壳", "--title", ""}, kExitUsage, "empty"},
        InputCase{"EmptyKeyword", {"keyword", "", "--sku", "1"}, kExitUsage, "blank"},
        InputCase{"BlankKeyword", {"keyword", "  ", "--sku", "1"}, kExitUsage, "blank"},
        InputCase{"PagesPastTheLast",
                  {"keyword", "手机壳", "--sku", "1", "--pages", "101"},
                  kExitUsage,
                  "the marketplace lists at most 100 pages"},
        InputCase{"PagesPastAWholeNumber",
                  {"keyword", "手机壳", "--sku", "1", "--pages", "2147483648"},
                  kExitUsage,
                  "the marketplace lists at most 100 pages"},
        InputCase{"CategoryFound",
                  {"category", "http://list.jd.com/list.html?cat=1315,1342,9736#J_main", "--sku",
                   "100035728190", "--page", "9"},
                  kExitFound,
                  "found on page 9 at position 46"},
        InputCase{"CategoryOfWords",
                  {"category", "hello world", "--sku", "1"},
                  kExitUsage,
                  "not on 'hello world'"},
        InputCase{"CategoryOfLetters",
                  {"category", "list.jd.com/list.html?cat=abc", "--sku", "1"},
                  kExitUsage,
                  "'abc'"},
        InputCase{"CategoryOtherPage",
                  {"category", "https://list.jd.com/search?cat=1", "--sku", "1"},
                  kExitUsage,
                  "'/search'"},
        InputCase{"TrackAddCategoryOfWords",
                  {"track", "add", "夹克", "category", "hello world", "--sku", "1"},
                  kExitUsage,
                  "not on 'hello world'"},
        InputCase{"TrackAddPieceOfSku",
                  {"track", "add", "壳", "keyword", "手机壳", "--sku", "1000abc"},
                  kExitUsage,
                  "'1000abc'"}),
    [](const auto& info) { return std::string(info.param.name); });

// What velmora-check says when a page stops the check: what to do about it,
// as text beside the outcome, on standard error beside TSV or JSON.
TEST(CheckAdvice, ASignInPageSaysHowToSignIn) {
    // The keyword "登录" gets a page from the demo market that stops the check at sign-in. Its
    // expected output names sign-in.
    demo::DemoMarket market;
    const std::string proxy = "http://127.0.0.1:" + std::to_string(market.Port());
    // The same advice must appear in both formats, only in a different place.
    const std::string advice = "sign in with the window's 登录京东, or add --browser";
    const ProcessResult text = RunCheck({"keyword", "登录", "--sku", "1"}, proxy);
    EXPECT_EQ(text.status, kExitFailed) << text.err;
    // In text format the outcome line and then the advice make up the whole of standard output.
    EXPECT_EQ(text.out, "the check failed on page 1: sign-in\n" + advice + "\n");
    const ProcessResult json =
        RunCheck({"keyword", "登录", "--sku", "1", "--format", "json"}, proxy);
    EXPECT_EQ(json.status, kExitFailed) << json.err;
    // JSON output stays free of the advice, so whatever parses it never meets prose.
    EXPECT_EQ(json.out.find("登录京东"), std::string::npos) << json.out;
    // With JSON the advice moves to standard error, behind the program's name as a prefix.
    EXPECT_NE(json.err.find("velmora-check: " + advice + "\n"), std::string::npos) << json.err;
}

// Files that are no saved page.
class ReadInput : public ::testing::Test {
  protected:
    // Joins a file name onto this test's scratch folder.
    std::filesystem::path Path(const char* name) const { return folder / name; }

    tracking::testing::ScratchFolder folder;
};

TEST_F(ReadInput, TheProgramItselfIsNoPage) {
    // The program holds the product pattern among its bytes.
    const ProcessResult run = RunCheck({"read", VELMORA_CHECK_PATH}, "");
    // Status 0 with kind "unreadable" and an empty table. Binary input is reported, not treated as
    // a failure.
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "kind: unreadable\nposition\tsku\tad\ttitle\n");
    EXPECT_NE(run.err.find("binary data, not a saved page"), std::string::npos) << run.err;
}

// The pipe is named first, so a read that blocked on it would never reach the real page behind it.
TEST_F(ReadInput, APipeIsRefusedAtOnceAndTheOtherFilesAreRead) {
    const std::filesystem::path pipe = Path("pipe.html");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::filesystem::path page = Path("page.html");
    // A small page that is still a saved page, so it yields a "kind:" line.
    std::ofstream(page) << "<html><body>没有找到</body></html>";
    // Nobody ever writes to the pipe: a read that waited on it would never end.
    const ProcessResult run = RunCheck({"read", pipe.string(), page.string()}, "");
    // One refused file makes the whole run fail, even though the other file was read.
    EXPECT_EQ(run.status, kExitFailed) << run.err;
    EXPECT_NE(run.err.find("cannot read " + pipe.string() + ": it is a pipe, not a file"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.out.find("file: " + page.string() + "\nkind: "), std::string::npos) << run.out;
}

// A path that read must refuse, and the reason expected in the message.
struct NotAFileCase {
    const char* name;
    const char* path;  // empty: the test's folder
    const char* why;
};

// A failing case names itself.
inline void PrintTo(const NotAFileCase& c, std::ostream* os) {
    *os << c.name;
}

class ReadNotAFile : public ::testing::TestWithParam<NotAFileCase> {};

TEST_P(ReadNotAFile, IsRefused) {
    // Made for every case but used only when the path is empty, as in the Folder case.
    tracking::testing::ScratchFolder folder;
    // A path whose first character is the terminator stands for the scratch folder.
    const std::string path = *GetParam().path ? GetParam().path : folder.path().string();
    const ProcessResult run = RunCheck({"read", path}, "");
    EXPECT_EQ(run.status, kExitFailed) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
    EXPECT_NE(run.err.find("cannot read " + path + ": " + GetParam().why), std::string::npos)
        << run.err;
}

// /dev/zero never reaches end of file, so a read that opened it as a file would not return.
INSTANTIATE_TEST_SUITE_P(Cases, ReadNotAFile,
                         ::testing::Values(NotAFileCase{"Device", "/dev/zero", "it is a device"},
                                           NotAFileCase{"Folder", "", "it is a folder"}),
                         [](const auto& info) { return std::string(info.param.name); });

// export writes only where a file may be: through a link to the file it
// names, keeping a file's mode, never over a pipe or a device.
class ExportTarget : public ::testing::Test {
  protected:
    // Records one found check in this test's store, so export has a row to write. ASSERT ends the
    // test at once if the check itself did not succeed.
    void SetUp() override {
        const ProcessResult check =
            RunCheck({"keyword", "手机壳", "--sku", "100012043978", "--page", "3"},
                     "http://127.0.0.1:" + std::to_string(market.Port()), {}, Store());
        ASSERT_EQ(check.status, kExitFound) << check.err;
    }
    Environment Store() const { return {{"VELMORA_STORE", (folder / "c.sqlite3").string()}}; }
    // Export needs no pages, so no proxy is given, and only the store is passed.
    ProcessResult Export(const std::filesystem::path& file) const {
        return RunCheck({"export", file.string()}, "", {}, Store());
    }
    // lstat reports the link or node itself, not what it points to. It gives 0 when the path
    // cannot be read, and no S_IS test is true for 0.
    static mode_t ModeOf(const std::filesystem::path& path) {
        struct stat status {};
        return ::lstat(path.c_str(), &status) == 0 ? status.st_mode : 0;
    }

    demo::DemoMarket market;
    tracking::testing::ScratchFolder folder;
};

TEST_F(ExportTarget, ALinkIsFollowedToTheFileItNames) {
    std::filesystem::create_directories(folder / "elsewhere");
    std::filesystem::create_directories(folder / "t");
    std::ofstream(folder / "elsewhere" / "sheet.csv") << "old";
    // The target is relative, so it resolves from folder/t to folder/elsewhere/sheet.csv.
    std::filesystem::create_symlink("../elsewhere/sheet.csv", folder / "t" / "link.csv");
    const ProcessResult run = Export(folder / "t" / "link.csv");
    EXPECT_EQ(run.status, kExitFound) << run.err;
    // Writing to a new file and renaming it over the path would have left a plain file here in
    // place of the link.
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "t" / "link.csv"));
    std::ifstream sheet(folder / "elsewhere" / "sheet.csv");
    std::string header;
    std::getline(sheet, header);
    // The target's first line is now the export's header, not "old".
    EXPECT_NE(header.find("时间,跟踪名称,"), std::string::npos) << header;
}

TEST_F(ExportTarget, AFileKeepsItsModeAndANewOneIsNotOpenToWriting) {
    const std::filesystem::path privateFile = folder / "private.csv";
    std::ofstream(privateFile) << "old";
    // chmod sets 0600 outright, whatever the umask made it at creation.
    ASSERT_EQ(::chmod(privateFile.c_str(), 0600), 0);
    EXPECT_EQ(Export(privateFile).status, kExitFound);
    // The 07777 mask keeps every permission bit, special bits included, so the whole mode must be
    // unchanged.
    EXPECT_EQ(ModeOf(privateFile) & 07777, 0600u);
    EXPECT_EQ(Export(folder / "new.csv").status, kExitFound);
    // The 0022 mask picks the group and other write bits, and both must be clear on a file export
    // created.
    EXPECT_EQ(ModeOf(folder / "new.csv") & 0022, 0u);
}

TEST_F(ExportTarget, APipeOrADeviceIsRefusedAndLeftAsItIs) {
    const std::filesystem::path pipe = folder / "pipe.csv";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const ProcessResult toPipe = Export(pipe);
    EXPECT_EQ(toPipe.status, kExitFailed);
    EXPECT_NE(toPipe.err.find("it is a pipe"), std::string::npos) << toPipe.err;
    // The path is still a FIFO, so export neither wrote into it nor replaced it.
    EXPECT_TRUE(S_ISFIFO(ModeOf(pipe)));
    // A node of the test's own: a writer that replaced it would cost the
    // machine no device.
    const std::filesystem::path device = folder / "null.csv";
    // mknod of a character device needs privilege, so the device half is skipped where it cannot
    // be made. The pipe checks above have already run by then.
    if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
        GTEST_SKIP() << "cannot make a device node here";
    }
    const ProcessResult toDevice = Export(device);
    EXPECT_EQ(toDevice.status, kExitFailed);
    EXPECT_NE(toDevice.err.find("it is a device"), std::string::npos) << toDevice.err;
    // The node is still a character device after the refusal.
    EXPECT_TRUE(S_ISCHR(ModeOf(device)));
}

}  // namespace
}  // namespace velmora::cli
