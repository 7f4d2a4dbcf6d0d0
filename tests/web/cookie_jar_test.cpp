// The cookie jar file: its lines, how it is read (and distrusted), how it is
// written, and where it lives.
#include "web/cookie_jar.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/web/jar_files.h"

namespace velmora::web {
namespace {

namespace fs = std::filesystem;
using testing::Cookie;
using testing::FileBytes;
using testing::FolderEntries;
using testing::ModeOf;
using testing::ScratchFolder;
using testing::WriteBytes;

// A session cookie (expiry 0) for a dot-leading domain with the subdomain flag set; its line is
// the SessionCookieForSubdomains case below.
JarCookie SessionThor() {
    JarCookie cookie = Cookie(".jd.com", "thor", "A1B2C3");
    cookie.includeSubdomains = true;
    return cookie;
}

// A cookie with both secure flags set, a path below the root, a non-ASCII value and a nonzero
// expiry, so its line uses the #HttpOnly_ prefix and every field carries a non-default value.
JarCookie HttpOnlyPin() {
    JarCookie cookie = Cookie("passport.jd.com", "pin", "jd_店主");
    cookie.path = "/uc";
    cookie.secure = true;
    cookie.httpOnly = true;
    cookie.expiry = 1893456000;
    return cookie;
}

struct LineCase {
    const char* name;
    std::string line;
    std::optional<JarCookie> cookie;  // nothing: no cookie line
    bool sameLineBack = false;        // NetscapeLine(cookie) gives the line again
};

// A failing case names itself.
inline void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

class NetscapeLineTest : public ::testing::TestWithParam<LineCase> {};

// Parses the line, then checks the round trip: whatever parses must fit a line, and writing it out
// and reading that back must give the same cookie.
TEST_P(NetscapeLineTest, ReadsTheLine) {
    EXPECT_EQ(ParseNetscapeLine(GetParam().line), GetParam().cookie);
    if (GetParam().cookie) {
        ASSERT_TRUE(FitsNetscapeLine(*GetParam().cookie));
        // Every cookie read comes back the same through its own line.
        EXPECT_EQ(ParseNetscapeLine(NetscapeLine(*GetParam().cookie)), GetParam().cookie);
        // Only canonical lines come back byte for byte. Lower-case flags or a trailing CR parse to
        // the same cookie but are written as TRUE/FALSE with no CR.
        if (GetParam().sameLineBack) {
            EXPECT_EQ(NetscapeLine(*GetParam().cookie), GetParam().line);
        }
    }
}

JarCookie WithValue(JarCookie cookie, std::string value) {
    cookie.value = std::move(value);
    return cookie;
}

// A line holds seven tab-separated fields: domain, subdomain flag, path, secure flag, expiry,
// name, value. An #HttpOnly_ prefix on the domain marks httpOnly. Flags read TRUE or FALSE in any
// case, the expiry is a whole non-negative number that fits, the path starts with '/', and name
// and domain are non-empty. A NUL or a line past kMaxJarLineBytes is refused, while blanks,
// quotes, semicolons and other bytes stay in the value.
INSTANTIATE_TEST_SUITE_P(
    Lines, NetscapeLineTest,
    ::testing::Values(
        LineCase{"SessionCookieForSubdomains", ".jd.com\tTRUE\t/\tFALSE\t0\tthor\tA1B2C3",
                 SessionThor(), true},
        LineCase{"HttpOnlySecureWithExpiry",
                 "#HttpOnly_passport.jd.com\tFALSE\t/uc\tTRUE\t1893456000\tpin\tjd_店主",
                 HttpOnlyPin(), true},
        LineCase{"EmptyValue", ".jd.com\tTRUE\t/\tFALSE\t0\tthor\t", WithValue(SessionThor(), ""),
                 true},
        LineCase{"ValueWithBlanksQuotesAndSemicolons",
                 ".jd.com\tTRUE\t/\tFALSE\t0\tthor\ta b;c=\"d\"\x01\xff",
                 WithValue(SessionThor(), "a b;c=\"d\"\x01\xff"), true},
        LineCase{"FlagsInLowerCase", ".jd.com\ttrue\t/\tfalse\t0\tthor\tA1B2C3", SessionThor()},
        LineCase{"CarriageReturnAtTheEnd", ".jd.com\tTRUE\t/\tFALSE\t0\tthor\tA1B2C3\r",
                 SessionThor()},
        LineCase{"Header", "# Netscape HTTP Cookie File", std::nullopt},
        LineCase{"Comment", "# written by hand", std::nullopt}, LineCase{"Blank", "", std::nullopt},
        LineCase{"Blanks", " \t ", std::nullopt},
        LineCase{"TooFewFields", ".jd.com\tTRUE\t/\tFALSE\t0\tthor", std::nullopt},
        LineCase{"TooManyFields", ".jd.com\tTRUE\t/\tFALSE\t0\tthor\tA\tB", std::nullopt},
        LineCase{"SubdomainFlagNotABoolean", ".jd.com\tYES\t/\tFALSE\t0\tthor\tA", std::nullopt},
        LineCase{"SecureFlagNotABoolean", ".jd.com\tTRUE\t/\t1\t0\tthor\tA", std::nullopt},
        LineCase{"ExpiryNotANumber", ".jd.com\tTRUE\t/\tFALSE\tsoon\tthor\tA", std::nullopt},
        LineCase{"ExpiryNegative", ".jd.com\tTRUE\t/\tFALSE\t-5\tthor\tA", std::nullopt},
        LineCase{"ExpiryFraction", ".jd.com\tTRUE\t/\tFALSE\t1.5\tthor\tA", std::nullopt},
        LineCase{"ExpiryBeyondAnyClock", ".jd.com\tTRUE\t/\tFALSE\t99999999999999999999\tthor\tA",
                 std::nullopt},
        LineCase{"ExpiryEmpty", ".jd.com\tTRUE\t/\tFALSE\t\tthor\tA", std::nullopt},
        LineCase{"NoName", ".jd.com\tTRUE\t/\tFALSE\t0\t\tA", std::nullopt},
        LineCase{"NoDomain", "\tTRUE\t/\tFALSE\t0\tthor\tA", std::nullopt},
        LineCase{"PathNotFromTheRoot", ".jd.com\tTRUE\tuc\tFALSE\t0\tthor\tA", std::nullopt},
        LineCase{"NulInTheValue",
                 ".jd.com\tTRUE\t/\tFALSE\t0\tthor\tA" + std::string(1, '\0') + "B", std::nullopt},
        LineCase{"OverLong", ".jd.com\tTRUE\t/\tFALSE\t0\tthor\t" + std::string(8192, 'v'),
                 std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The value is sized to fill exactly what the empty-value line leaves below kMaxJarLineBytes. One
// byte more no longer fits, so the limit is inclusive.
TEST(NetscapeLine, TheLongestLineThatFitsIsRead) {
    JarCookie cookie = SessionThor();
    cookie.value.clear();
    cookie.value = std::string(kMaxJarLineBytes - NetscapeLine(cookie).size(), 'v');
    ASSERT_EQ(NetscapeLine(cookie).size(), kMaxJarLineBytes);
    EXPECT_TRUE(FitsNetscapeLine(cookie));
    EXPECT_EQ(ParseNetscapeLine(NetscapeLine(cookie)), cookie);
    cookie.value += 'v';
    EXPECT_FALSE(FitsNetscapeLine(cookie));
}

struct UnfitCase {
    const char* name;
    JarCookie cookie;
};

// A failing case names itself.
inline void PrintTo(const UnfitCase& c, std::ostream* os) {
    *os << c.name;
}

// Takes a captureless lambda as a function pointer and applies it to a fresh SessionThor, so each
// case differs from a good cookie in one field.
JarCookie Changed(void (*change)(JarCookie&)) {
    JarCookie cookie = SessionThor();
    change(cookie);
    return cookie;
}

class UnfitCookieTest : public ::testing::TestWithParam<UnfitCase> {};

// Writing a list that holds an unfit cookie still succeeds. The writer leaves that cookie out and
// keeps the rest, so the jar reads back clean with HttpOnlyPin alone.
TEST_P(UnfitCookieTest, IsRefusedAndLeftOutOfTheJar) {
    EXPECT_FALSE(FitsNetscapeLine(GetParam().cookie));
    ScratchFolder folder;
    std::string error;
    ASSERT_TRUE(
        WriteCookieJar(folder / "cookies.txt", {HttpOnlyPin(), GetParam().cookie}, 0, &error))
        << error;
    const JarRead read = ReadCookieJar(folder / "cookies.txt");
    EXPECT_EQ(read.problem, JarProblem::None) << read.reason;
    EXPECT_EQ(read.cookies, std::vector<JarCookie>{HttpOnlyPin()});
}

// A tab, line feed, CR or NUL would split or break the fields. A domain starting with # would read
// as a comment. A blank in the domain, an empty or relative path and a negative expiry are
// refused, and a 9000-byte value passes kMaxJarLineBytes.
INSTANTIATE_TEST_SUITE_P(
    Cookies, UnfitCookieTest,
    ::testing::Values(
        UnfitCase{"TabInTheValue", Changed([](JarCookie& c) { c.value = "a\tb"; })},
        UnfitCase{"LineFeedInTheValue", Changed([](JarCookie& c) { c.value = "a\nb"; })},
        UnfitCase{"CarriageReturnInTheName", Changed([](JarCookie& c) { c.name = "a\rb"; })},
        UnfitCase{"NulInTheValue", Changed([](JarCookie& c) { c.value = std::string("a\0b", 3); })},
        UnfitCase{"TabInThePath", Changed([](JarCookie& c) { c.path = "/a\tb"; })},
        UnfitCase{"NoName", Changed([](JarCookie& c) { c.name.clear(); })},
        UnfitCase{"NoDomain", Changed([](JarCookie& c) { c.domain.clear(); })},
        UnfitCase{"DomainReadAsAComment", Changed([](JarCookie& c) { c.domain = "#jd.com"; })},
        UnfitCase{"DomainWithABlank", Changed([](JarCookie& c) { c.domain = "jd .com"; })},
        UnfitCase{"NoPath", Changed([](JarCookie& c) { c.path.clear(); })},
        UnfitCase{"PathNotFromTheRoot", Changed([](JarCookie& c) { c.path = "uc"; })},
        UnfitCase{"ExpiryBefore1970", Changed([](JarCookie& c) { c.expiry = -1; })},
        UnfitCase{"OverLong", Changed([](JarCookie& c) { c.value = std::string(9000, 'v'); })}),
    [](const auto& info) { return std::string(info.param.name); });

// A jar as the sign-in window writes it, plus what a hand may have added.
std::string JarText(const std::vector<std::string>& lines) {
    // Opens with the header line libcurl writes; each given line gets its own newline.
    std::string text = "# Netscape HTTP Cookie File\n";
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

TEST(ReadCookieJar, ReadsEveryCookieSkippingCommentsAndBlankLines) {
    ScratchFolder folder;
    // The mix covers a blank line, a comment, a CRLF line end and a last line with no newline,
    // none of which counts as damage.
    WriteBytes(folder / "cookies.txt",
               JarText({"", "# a comment", NetscapeLine(SessionThor()) + "\r",
                        NetscapeLine(HttpOnlyPin())}) +
                   "search.jd.com\tFALSE\t/\tFALSE\t0\tlast\tno line end");
    const JarRead read = ReadCookieJar(folder / "cookies.txt");
    EXPECT_EQ(read.problem, JarProblem::None);
    EXPECT_EQ(read.reason, "");
    EXPECT_EQ(read.damagedLines, 0);
    EXPECT_EQ(read.cookies,
              (std::vector<JarCookie>{SessionThor(), HttpOnlyPin(),
                                      Cookie("search.jd.com", "last", "no line end")}));
}

TEST(ReadCookieJar, SkipsAndCountsDamagedLinesAndKeepsTheGoodOnes) {
    ScratchFolder folder;
    // Three lines fail to parse: plain text, a bad expiry, and a 20000-byte line over
    // kMaxJarLineBytes. Each is skipped and counted, the rest are read, and the reason gives the
    // count in the plural. The "# fine" line is a comment, not damage.
    WriteBytes(
        folder / "cookies.txt",
        JarText({"garbage", NetscapeLine(SessionThor()), ".jd.com\tTRUE\t/\tFALSE\tsoon\ta\tb",
                 std::string(20000, 'x'), "# fine", NetscapeLine(HttpOnlyPin())}));
    const JarRead read = ReadCookieJar(folder / "cookies.txt");
    EXPECT_EQ(read.problem, JarProblem::Damaged);
    EXPECT_EQ(read.damagedLines, 3);
    EXPECT_EQ(read.reason, "3 damaged lines skipped");
    EXPECT_EQ(read.cookies, (std::vector<JarCookie>{SessionThor(), HttpOnlyPin()}));
}

struct ForeignFileCase {
    const char* name;
    std::string bytes;
};

// A failing case names itself.
inline void PrintTo(const ForeignFileCase& c, std::ostream* os) {
    *os << c.name;
}

class ForeignFileTest : public ::testing::TestWithParam<ForeignFileCase> {};

// The jar's path may name some other file (VELMORA_COOKIE_JAR set to the wrong
// one): it is neither used, nor made private, nor replaced by a sign-in.
TEST_P(ForeignFileTest, IsNotUsedAndLeftAsItIs) {
    ScratchFolder folder;
    const auto path = folder / "passwd";
    WriteBytes(path, GetParam().bytes, 0644);
    const JarRead read = ReadCookieJar(path);
    EXPECT_EQ(read.problem, JarProblem::NotTrusted);
    EXPECT_NE(read.reason.find("not a cookie jar"), std::string::npos) << read.reason;
    EXPECT_TRUE(read.cookies.empty());
    EXPECT_EQ(ModeOf(path), 0644u);
    std::string error;
    // The write is refused as well, leaving the file's bytes and mode as they were.
    EXPECT_FALSE(WriteCookieJar(path, {SessionThor()}, &error));
    EXPECT_NE(error.find("not a cookie jar"), std::string::npos) << error;
    EXPECT_EQ(FileBytes(path), GetParam().bytes);
    EXPECT_EQ(ModeOf(path), 0644u);
}

// None of these files has the header, and each has at least one line that is neither a cookie, a
// comment nor blank.
INSTANTIATE_TEST_SUITE_P(
    Cases, ForeignFileTest,
    ::testing::Values(
        ForeignFileCase{"PasswordFile",
                        "root:x:0:0:root:/root:/bin/bash\n"
                        "daemon:x:1:1:daemon:/usr/sbin:/usr/sbin/nologin\n"},
        ForeignFileCase{"BinaryGarbage", std::string("\x00\x01\x02\tTRUE\n\xff\xfe\n", 12)},
        // One cookie among lines that are none is still no jar.
        ForeignFileCase{"ACookieAmongOtherLines",
                        "[section]\n" + NetscapeLine(SessionThor()) + "\nkey=value\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// libcurl writes its jars with the header; one written by hand may have none.
TEST(ReadCookieJar, CookiesWithoutTheHeaderAreAJarAndAreMadePrivate) {
    ScratchFolder folder;
    // Mode 0644 makes the reader tighten the file, so the problem is Tightened rather than None
    // even though the cookie is read.
    WriteBytes(folder / "cookies.txt", NetscapeLine(SessionThor()) + "\n", 0644);
    const JarRead read = ReadCookieJar(folder / "cookies.txt");
    EXPECT_EQ(read.problem, JarProblem::Tightened);
    EXPECT_EQ(read.cookies, std::vector<JarCookie>{SessionThor()});
    EXPECT_EQ(ModeOf(folder / "cookies.txt"), 0600u);
}

struct ModeCase {
    const char* name;
    mode_t mode;
    bool tightened;
};

// A failing case names itself.
inline void PrintTo(const ModeCase& c, std::ostream* os) {
    *os << c.name;
}

class JarModeTest : public ::testing::TestWithParam<ModeCase> {};

// Any group or other permission bit makes the reader set 0600 and report Tightened. 0600 and 0400
// have none and are left alone, so a read-only private jar stays 0400.
TEST_P(JarModeTest, OpenToOthersIsMadePrivateAndStillRead) {
    ScratchFolder folder;
    WriteBytes(folder / "cookies.txt", JarText({NetscapeLine(SessionThor())}), GetParam().mode);
    const JarRead read = ReadCookieJar(folder / "cookies.txt");
    EXPECT_EQ(read.cookies, std::vector<JarCookie>{SessionThor()});
    if (GetParam().tightened) {
        EXPECT_EQ(read.problem, JarProblem::Tightened);
        EXPECT_NE(read.reason, "");
        EXPECT_EQ(ModeOf(folder / "cookies.txt"), 0600u);
    } else {
        EXPECT_EQ(read.problem, JarProblem::None);
        EXPECT_EQ(ModeOf(folder / "cookies.txt"), GetParam().mode);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, JarModeTest,
    ::testing::Values(ModeCase{"WorldReadable", 0644, true}, ModeCase{"GroupReadable", 0640, true},
                      ModeCase{"WorldWritable", 0602, true}, ModeCase{"GroupWritable", 0620, true},
                      ModeCase{"OpenToAll", 0777, true}, ModeCase{"Private", 0600, false},
                      ModeCase{"PrivateReadOnly", 0400, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Tightened wins as the reported problem, but the reason still carries the damaged-line count, in
// the singular for one line.
TEST(ReadCookieJar, TighteningAlsoTellsOfDamagedLines) {
    ScratchFolder folder;
    WriteBytes(folder / "cookies.txt", JarText({NetscapeLine(SessionThor()), "garbage"}), 0644);
    const JarRead read = ReadCookieJar(folder / "cookies.txt");
    EXPECT_EQ(read.problem, JarProblem::Tightened);
    EXPECT_EQ(read.damagedLines, 1);
    EXPECT_NE(read.reason.find("1 damaged line skipped"), std::string::npos) << read.reason;
    EXPECT_EQ(read.cookies, std::vector<JarCookie>{SessionThor()});
}

struct UntightenableCase {
    const char* name;
    // The call ReadCookieJar uses to make the opened file private; each case gives it a different
    // result.
    MakePrivate makePrivate;
    const char* reasonPart;
};

// A failing case names itself.
inline void PrintTo(const UntightenableCase& c, std::ostream* os) {
    *os << c.name;
}

class UntightenableJarTest : public ::testing::TestWithParam<UntightenableCase> {};

// A read-only file system refuses; some others (FAT, some network mounts)
// accept the change and keep the old mode.
TEST_P(UntightenableJarTest, IsNotTrusted) {
    ScratchFolder folder;
    WriteBytes(folder / "cookies.txt", JarText({NetscapeLine(SessionThor())}), 0644);
    // The jar is not trusted when the mode change fails, and the reason then carries the system's
    // text for the error. It is also not trusted when the change reports success but the mode
    // stays open, so the reader must check the mode afterwards.
    const JarRead read = ReadCookieJar(folder / "cookies.txt", GetParam().makePrivate);
    EXPECT_EQ(read.problem, JarProblem::NotTrusted);
    EXPECT_TRUE(read.cookies.empty());
    EXPECT_NE(read.reason.find(GetParam().reasonPart), std::string::npos) << read.reason;
}

INSTANTIATE_TEST_SUITE_P(FileSystems, UntightenableJarTest,
                         ::testing::Values(UntightenableCase{"Refuses",
                                                             [](int) {
                                                                 // errno is set before returning -1, as a failing
                                                                 // system call does, so the reason can come from the
                                                                 // error's text.
                                                                 errno = EROFS;
                                                                 return -1;
                                                             },
                                                             "Read-only file system"},
                                           UntightenableCase{"IgnoresTheChange",
                                                             [](int) { return 0; }, "keeps it so"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct NotAFileCase {
    const char* name;
    // Makes `jar` something other than the program's own regular file.
    void (*make)(const fs::path& jar, const fs::path& folder);
};

// A failing case names itself.
inline void PrintTo(const NotAFileCase& c, std::ostream* os) {
    *os << c.name;
}

class NotAJarTest : public ::testing::TestWithParam<NotAFileCase> {};

// elsewhere.txt is a real jar with an open mode. When cookies.txt links to it, the reader must
// neither read the target nor change its mode.
TEST_P(NotAJarTest, IsNotTrustedAndNothingIsChanged) {
    ScratchFolder folder;
    WriteBytes(folder / "elsewhere.txt", JarText({NetscapeLine(SessionThor())}), 0644);
    GetParam().make(folder / "cookies.txt", folder.path());
    const JarRead read = ReadCookieJar(folder / "cookies.txt");
    EXPECT_EQ(read.problem, JarProblem::NotTrusted);
    EXPECT_TRUE(read.cookies.empty());
    EXPECT_NE(read.reason, "");
    // What a link leads to is neither read nor tightened.
    EXPECT_EQ(ModeOf(folder / "elsewhere.txt"), 0644u);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, NotAJarTest,
    ::testing::Values(NotAFileCase{"SymbolicLink",
                                   [](const fs::path& jar, const fs::path& folder) {
                                       fs::create_symlink(folder / "elsewhere.txt", jar);
                                   }},
                      NotAFileCase{"Folder", [](const fs::path& jar,
                                                const fs::path&) { fs::create_directory(jar); }},
                      NotAFileCase{"Fifo",
                                   [](const fs::path& jar, const fs::path&) {
                                       // ASSERT in this void lambda returns only from the lambda.
                                       // A reader that opened the FIFO for reading in blocking
                                       // mode would hang this test, since no writer ever comes.
                                       ASSERT_EQ(::mkfifo(jar.c_str(), 0600), 0);
                                   }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadCookieJar, AJarOfAnotherUserIsNotTrusted) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can give a file to another user";
    }
    ScratchFolder folder;
    WriteBytes(folder / "cookies.txt", JarText({NetscapeLine(SessionThor())}));
    // Only root may give the file to another uid and gid; the reader then finds a jar it does not
    // own and refuses it.
    ASSERT_EQ(::chown((folder / "cookies.txt").c_str(), 65534, 65534), 0);
    const JarRead read = ReadCookieJar(folder / "cookies.txt");
    EXPECT_EQ(read.problem, JarProblem::NotTrusted);
    EXPECT_NE(read.reason.find("another user"), std::string::npos) << read.reason;
    EXPECT_TRUE(read.cookies.empty());
}

// Missing covers three ways a path leads nowhere: no file, no parent folder, and a parent that is
// a regular file.
TEST(ReadCookieJar, NoJarYetIsMissingWithoutCookies) {
    ScratchFolder folder;
    WriteBytes(folder / "a-file", "");
    for (const fs::path& jar :
         {folder / "cookies.txt", folder / "no-folder" / "cookies.txt", folder / "a-file" / "c"}) {
        const JarRead read = ReadCookieJar(jar);
        EXPECT_EQ(read.problem, JarProblem::Missing) << jar;
        EXPECT_TRUE(read.cookies.empty());
    }
}

TEST(ReadCookieJar, AJarBeyondTheCapIsNotReadAtAll) {
    ScratchFolder folder;
    std::string text = JarText({NetscapeLine(SessionThor())});
    // Padding with newlines to one byte past kMaxJarFileBytes makes the whole file Unreadable, not
    // just the padding. Cut back to exactly the cap, the cookie is read again, so the cap is
    // inclusive and blank lines cost nothing.
    text.resize(kMaxJarFileBytes + 1, '\n');
    WriteBytes(folder / "cookies.txt", text);
    const JarRead read = ReadCookieJar(folder / "cookies.txt");
    EXPECT_EQ(read.problem, JarProblem::Unreadable);
    EXPECT_TRUE(read.cookies.empty());
    text.resize(kMaxJarFileBytes);
    WriteBytes(folder / "cookies.txt", text);
    EXPECT_EQ(ReadCookieJar(folder / "cookies.txt").cookies, std::vector<JarCookie>{SessionThor()});
}

TEST(ReadCookieJar, AJarNobodyMayReadIsUnreadable) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root reads a file whatever its mode";
    }
    ScratchFolder folder;
    // Mode 0200 lets the owner write but not read, so the open fails and the reason is the
    // system's text for that error.
    WriteBytes(folder / "cookies.txt", JarText({NetscapeLine(SessionThor())}), 0200);
    const JarRead read = ReadCookieJar(folder / "cookies.txt");
    EXPECT_EQ(read.problem, JarProblem::Unreadable);
    EXPECT_EQ(read.reason, "Permission denied");
}

// The names in `folder`, sorted.
TEST(WriteCookieJar, WritesAPrivateJarInAPrivateFolderWhateverTheUmask) {
    ScratchFolder folder;
    const fs::path jar = folder / "data" / "velmora" / "cookies.txt";
    // With umask 0, a plain create would leave files at 0666 and folders at 0777. The writer must
    // set 0600 and 0700 itself, including on each folder it makes on the way.
    const mode_t oldMask = ::umask(0);
    std::string error;
    // 1000 is the time expiries are compared against; both cookies here outlive it.
    const bool written = WriteCookieJar(jar, {SessionThor(), HttpOnlyPin()}, 1000, &error);
    ::umask(oldMask);
    ASSERT_TRUE(written) << error;
    EXPECT_EQ(ModeOf(jar), 0600u);
    EXPECT_EQ(ModeOf(folder / "data" / "velmora"), 0700u);
    EXPECT_EQ(ModeOf(folder / "data"), 0700u);
    const std::string text = FileBytes(jar);
    // A second comment line follows the header, then one line per cookie in the given order.
    EXPECT_TRUE(text.starts_with("# Netscape HTTP Cookie File\n# Velmora's")) << text;
    EXPECT_TRUE(
        text.ends_with(NetscapeLine(SessionThor()) + "\n" + NetscapeLine(HttpOnlyPin()) + "\n"))
        << text;
    // Only the jar is left in its folder, so no file used during the write remains.
    EXPECT_EQ(FolderEntries(jar.parent_path()), std::vector<std::string>{"cookies.txt"});
    const JarRead read = ReadCookieJar(jar);
    EXPECT_EQ(read.problem, JarProblem::None);
    EXPECT_EQ(read.cookies, (std::vector<JarCookie>{SessionThor(), HttpOnlyPin()}));
}

TEST(WriteCookieJar, ReplacesTheWholeJarWithANewFile) {
    ScratchFolder folder;
    const fs::path jar = folder / "cookies.txt";
    // This test shows the write puts a new file in the jar's place rather than rewriting the old
    // one. The inode changes, and a descriptor open on the old jar still sees its old size.
    ASSERT_TRUE(WriteCookieJar(jar, {SessionThor(), HttpOnlyPin()}, nullptr));
    struct stat before {};
    ASSERT_EQ(::stat(jar.c_str(), &before), 0);
    // A reader that opened the old jar keeps reading the old jar whole.
    const int oldJar = ::open(jar.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(oldJar, 0);
    // An empty list still writes a jar, which reads back as None with no cookies.
    ASSERT_TRUE(WriteCookieJar(jar, {}, nullptr));
    struct stat after {};
    ASSERT_EQ(::stat(jar.c_str(), &after), 0);
    // A different inode shows a new file now holds the name.
    EXPECT_NE(before.st_ino, after.st_ino);
    struct stat held {};
    ASSERT_EQ(::fstat(oldJar, &held), 0);
    EXPECT_EQ(held.st_size, before.st_size);
    ::close(oldJar);
    const JarRead read = ReadCookieJar(jar);
    EXPECT_EQ(read.problem, JarProblem::None);
    EXPECT_TRUE(read.cookies.empty());
    EXPECT_EQ(FolderEntries(folder.path()), std::vector<std::string>{"cookies.txt"});
}

// With the time 1000, expiries of 999 and exactly 1000 count as expired and are left out, while
// 1001 is kept. A session cookie has no expiry to pass and stays.
TEST(WriteCookieJar, LeavesOutCookiesThatHaveExpired) {
    ScratchFolder folder;
    JarCookie before = Cookie("jd.com", "before", "x");
    before.expiry = 999;
    JarCookie atNow = Cookie("jd.com", "now", "x");
    atNow.expiry = 1000;
    JarCookie after = Cookie("jd.com", "after", "x");
    after.expiry = 1001;
    JarCookie session = Cookie("jd.com", "session", "x");
    ASSERT_TRUE(
        WriteCookieJar(folder / "cookies.txt", {before, atNow, after, session}, 1000, nullptr));
    EXPECT_EQ(ReadCookieJar(folder / "cookies.txt").cookies,
              (std::vector<JarCookie>{after, session}));
}

struct WriteFailureCase {
    const char* name;
    // Sets up the failure after the old jar is written; false skips the case.
    bool (*arrange)(const fs::path& folder);
    // Where the new jar is written, in `folder`.
    const char* jarName;
    std::vector<JarCookie> cookies;
    const char* errorPart;
};

// A failing case names itself.
inline void PrintTo(const WriteFailureCase& c, std::ostream* os) {
    *os << c.name;
}

// Makes cookies named c0, c1 and so on, each with a value of valueBytes bytes. The failure cases
// use it for size. 50 of 1000 bytes pass the 4096-byte file limit. 600 of 8000 bytes come to about
// 4.8 MB, beyond the 4 MiB (4194304 bytes) the reader takes.
std::vector<JarCookie> ManyCookies(std::size_t count, std::size_t valueBytes) {
    std::vector<JarCookie> cookies;
    for (std::size_t i = 0; i < count; ++i) {
        cookies.push_back(Cookie(".jd.com", "c" + std::to_string(i), std::string(valueBytes, 'v')));
    }
    return cookies;
}

// Puts back the file size limit and SIGXFSZ as they were.
class FileSizeLimit {
  public:
    // SIGXFSZ is ignored, so passing the limit makes the write fail with EFBIG instead of ending
    // the process; only the soft limit is lowered.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        oldSignal_ = ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Restores the limit first and the signal handler second, the reverse of the setup.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        ::signal(SIGXFSZ, oldSignal_);
    }
    // A copy's destructor would restore the old limit and handler a second time, possibly over a
    // later change.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit old_{};
    sighandler_t oldSignal_ = SIG_DFL;
};

class WriteFailureTest : public ::testing::TestWithParam<WriteFailureCase> {};

TEST_P(WriteFailureTest, FailsWithTheReasonAndKeepsTheOldJar) {
    ScratchFolder folder;
    const fs::path oldJar = folder / "cookies.txt";
    ASSERT_TRUE(WriteCookieJar(oldJar, {SessionThor()}, nullptr));
    const std::string oldBytes = FileBytes(oldJar);
    // arrange runs only after the old jar exists, so every case checks a failure that must leave
    // it untouched.
    if (!GetParam().arrange(folder.path())) {
        GTEST_SKIP() << "root writes into any folder";
    }
    std::string error;
    bool written = false;
    {
        // Only the one case that needs it writes under a limit; the others run free.
        std::optional<FileSizeLimit> limit;
        // Keying on the case name confines the size limit to this one write. The block ends before
        // the checks, which then read files without it.
        if (std::string_view(GetParam().name) == "DiskFullMidway") {
            limit.emplace(4096);
        }
        written = WriteCookieJar(folder / GetParam().jarName, GetParam().cookies, &error);
    }
    EXPECT_FALSE(written);
    EXPECT_NE(error.find(GetParam().errorPart), std::string::npos) << error;
    // Gives back the owner permissions FolderNotWritable removed, so the checks below can read and
    // list the folder.
    fs::permissions(folder.path(), fs::perms::owner_all, fs::perm_options::add);
    EXPECT_EQ(FileBytes(oldJar), oldBytes);
    EXPECT_EQ(ModeOf(oldJar), 0600u);
    // No half-written temporary file is left beside it.
    std::vector<std::string> expected{"cookies.txt"};
    // FolderIsAFile leaves its a-file behind, expected ahead of cookies.txt.
    if (fs::exists(folder / "a-file")) {
        expected.insert(expected.begin(), "a-file");
    }
    EXPECT_EQ(FolderEntries(folder.path()), expected);
}

// Each case fails at a different step. Making a-file/cookies.txt needs a folder where a file
// stands, and creating in a read-only folder is refused. Writing passes the 4096-byte file limit,
// the jar would exceed what the reader takes, or no path is given.
INSTANTIATE_TEST_SUITE_P(
    Failures, WriteFailureTest,
    ::testing::Values(WriteFailureCase{"FolderIsAFile",
                                       [](const fs::path& folder) {
                                           WriteBytes(folder / "a-file", "");
                                           return true;
                                       },
                                       "a-file/cookies.txt", ManyCookies(1, 10), "Not a directory"},
                      WriteFailureCase{"FolderNotWritable",
                                       [](const fs::path& folder) {
                                           fs::permissions(folder, fs::perms::owner_read |
                                                                       fs::perms::owner_exec);
                                           // Root ignores folder permissions, so this case asks to
                                           // be skipped by returning false.
                                           return ::geteuid() != 0;
                                       },
                                       "cookies.txt", ManyCookies(1, 10), "Permission denied"},
                      WriteFailureCase{"DiskFullMidway", [](const fs::path&) { return true; },
                                       "cookies.txt", ManyCookies(50, 1000), "File too large"},
                      WriteFailureCase{"MoreThanTheReaderTakes",
                                       [](const fs::path&) { return true; }, "cookies.txt",
                                       ManyCookies(600, 8000), "more than 4 MiB"},
                      WriteFailureCase{"NoJarNamed", [](const fs::path&) { return true; }, "",
                                       ManyCookies(1, 10), "no cookie jar"}),
    [](const auto& info) { return std::string(info.param.name); });

struct PathCase {
    const char* name;
    std::map<std::string, std::string> environment;
    std::string path;
};

// A failing case names itself.
inline void PrintTo(const PathCase& c, std::ostream* os) {
    *os << c.name;
}

class CookieJarPathTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(CookieJarPathTest, FollowsTheDataFolderOrTheVariable) {
    const auto& environment = GetParam().environment;
    // The lookup reads the case's map, so no real environment variable is read or changed.
    const auto lookup = [&](std::string_view name) -> std::optional<std::string> {
        const auto found = environment.find(std::string(name));
        return found == environment.end() ? std::nullopt : std::optional(found->second);
    };
    EXPECT_EQ(DefaultCookieJarPath(lookup).string(), GetParam().path);
}

// A non-empty VELMORA_COOKIE_JAR is used as given. Otherwise an absolute XDG_DATA_HOME is used
// with velmora/cookies.txt added. Otherwise HOME is used with .local/share/velmora/cookies.txt.
// With none of these the path is empty, which WriteCookieJar refuses as naming no cookie jar.
INSTANTIATE_TEST_SUITE_P(
    Cases, CookieJarPathTest,
    ::testing::Values(
        PathCase{"DataHome", {{"XDG_DATA_HOME", "/d"}, {"HOME", "/h"}}, "/d/velmora/cookies.txt"},
        PathCase{"Home", {{"HOME", "/home/店主"}}, "/home/店主/.local/share/velmora/cookies.txt"},
        PathCase{"RelativeDataHomeIsIgnored",
                 {{"XDG_DATA_HOME", "data"}, {"HOME", "/h"}},
                 "/h/.local/share/velmora/cookies.txt"},
        PathCase{"VariableWins",
                 {{"VELMORA_COOKIE_JAR", "/shop2/jar.txt"}, {"XDG_DATA_HOME", "/d"}},
                 "/shop2/jar.txt"},
        PathCase{"EmptyVariableIsNotSet",
                 {{"VELMORA_COOKIE_JAR", ""}, {"XDG_DATA_HOME", "/d"}},
                 "/d/velmora/cookies.txt"},
        PathCase{"Neither", {}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmora::web
