#include "web/cookie_jar.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <utility>

#include "web/files.h"

namespace velmora::web {
namespace {

constexpr std::string_view kHttpOnlyPrefix = "#HttpOnly_";
constexpr std::string_view kVelmoraComment =
    "# Velmora's marketplace sign-in. Written by the program, which replaces the whole file.";

bool HasLineBreaker(std::string_view field) {
    return field.find_first_of(std::string_view("\t\r\n\0", 4)) != std::string_view::npos;
}

bool ParseFlag(std::string_view text, bool* flag) {
    const auto equalsIgnoringCase = [text](std::string_view word) {
        return std::ranges::equal(text, word, [](char a, char b) {
            return std::toupper(static_cast<unsigned char>(a)) == b;
        });
    };
    if (equalsIgnoringCase("TRUE")) {
        *flag = true;
        return true;
    }
    if (equalsIgnoringCase("FALSE")) {
        *flag = false;
        return true;
    }
    return false;
}

bool ParseExpiry(std::string_view text, int64_t* expiry) {
    // Digits only: from_chars would also take a minus sign.
    if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *expiry);
    return error == std::errc() && end == text.data() + text.size();
}

enum class LineKind { Cookie, Skipped, Damaged };

// One line of a jar, telling a comment or a blank line from a damaged one.
LineKind ReadLine(std::string_view line, JarCookie* cookie) {
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    if (line.size() > kMaxJarLineBytes) {
        return LineKind::Damaged;
    }
    if (line.find_first_not_of(" \t") == std::string_view::npos) {
        return LineKind::Skipped;
    }
    JarCookie parsed;
    if (line.starts_with(kHttpOnlyPrefix)) {
        parsed.httpOnly = true;
        line.remove_prefix(kHttpOnlyPrefix.size());
    } else if (line.front() == '#') {
        return LineKind::Skipped;
    }
    std::string_view fields[7];
    std::size_t count = 0;
    for (;;) {
        const auto tab = line.find('\t');
        if (count == std::size(fields)) {
            return LineKind::Damaged;  // more fields than a cookie has
        }
        fields[count++] = line.substr(0, tab);
        if (tab == std::string_view::npos) {
            break;
        }
        line.remove_prefix(tab + 1);
    }
    if (count != std::size(fields) || !ParseFlag(fields[1], &parsed.includeSubdomains) ||
        !ParseFlag(fields[3], &parsed.secure) || !ParseExpiry(fields[4], &parsed.expiry)) {
        return LineKind::Damaged;
    }
    parsed.domain = fields[0];
    parsed.path = fields[2];
    parsed.name = fields[5];
    parsed.value = fields[6];
    if (!FitsNetscapeLine(parsed)) {
        return LineKind::Damaged;
    }
    *cookie = std::move(parsed);
    return LineKind::Cookie;
}

// The cookies of a jar's text, its damaged lines counted.
JarRead ReadJarLines(std::string_view rest) {
    JarRead read;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        JarCookie cookie;
        switch (ReadLine(line, &cookie)) {
            case LineKind::Cookie:
                read.cookies.push_back(std::move(cookie));
                break;
            case LineKind::Damaged:
                ++read.damagedLines;
                break;
            case LineKind::Skipped:
                break;
        }
    }
    return read;
}

// Whether a file's text is a cookie jar: it opens with the header libcurl and
// browsers write, or it holds cookies and no line that is none. An empty file
// is an empty jar. Anything else is some other file that happens to stand at
// the jar's path.
bool LooksLikeAJar(std::string_view bytes, const JarRead& read) {
    const std::size_t start = bytes.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos) {
        return true;
    }
    const std::string_view text = bytes.substr(start);
    if (text.starts_with(kNetscapeHeader) || text.starts_with("# HTTP Cookie File")) {
        return true;
    }
    return !read.cookies.empty() && read.damagedLines == 0;
}

std::string LinesSkipped(int count) {
    return std::to_string(count) +
           (count == 1 ? " damaged line skipped" : " damaged lines skipped");
}

JarRead Failed(JarProblem problem, std::string reason) {
    JarRead read;
    read.problem = problem;
    read.reason = std::move(reason);
    return read;
}

}  // namespace

bool FitsNetscapeLine(const JarCookie& cookie) {
    if (cookie.domain.empty() || cookie.path.empty() || cookie.name.empty() ||
        cookie.path.front() != '/' || cookie.domain.front() == '#' || cookie.expiry < 0) {
        return false;
    }
    if (cookie.domain.find(' ') != std::string::npos) {
        return false;
    }
    for (const std::string* field : {&cookie.domain, &cookie.path, &cookie.name, &cookie.value}) {
        if (HasLineBreaker(*field)) {
            return false;
        }
    }
    return NetscapeLine(cookie).size() <= kMaxJarLineBytes;
}

std::string NetscapeLine(const JarCookie& cookie) {
    std::string line;
    if (cookie.httpOnly) {
        line += kHttpOnlyPrefix;
    }
    line += cookie.domain;
    line += cookie.includeSubdomains ? "\tTRUE\t" : "\tFALSE\t";
    line += cookie.path;
    line += cookie.secure ? "\tTRUE\t" : "\tFALSE\t";
    line += std::to_string(cookie.expiry);
    line += '\t';
    line += cookie.name;
    line += '\t';
    line += cookie.value;
    return line;
}

std::optional<JarCookie> ParseNetscapeLine(std::string_view line) {
    JarCookie cookie;
    if (ReadLine(line, &cookie) != LineKind::Cookie) {
        return std::nullopt;
    }
    return cookie;
}

JarRead ReadCookieJar(const std::filesystem::path& jar) {
    return ReadCookieJar(jar, [](int fd) { return ::fchmod(fd, 0600); });
}

JarRead ReadCookieJar(const std::filesystem::path& jar, const MakePrivate& makePrivate) {
    if (jar.empty()) {
        return Failed(JarProblem::Missing, "no cookie jar is named");
    }
    struct stat link {};
    if (::lstat(jar.c_str(), &link) != 0) {
        const int error = errno;
        // ENOTDIR: a folder on the way is a file, so there is no jar either.
        return Failed(
            error == ENOENT || error == ENOTDIR ? JarProblem::Missing : JarProblem::Unreadable,
            std::strerror(error));
    }
    // A link could lead the program to read, and tighten, a file that is not
    // its own jar; whatever else is there is no jar the program wrote.
    if (S_ISLNK(link.st_mode)) {
        return Failed(JarProblem::NotTrusted, "not used: it is a symbolic link");
    }
    if (!S_ISREG(link.st_mode)) {
        return Failed(JarProblem::NotTrusted, "not used: it is not a regular file");
    }
    // No blocking on a fifo swapped in meanwhile; its type is checked again below.
    FileDescriptor fd(
        ::open(jar.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) {
            return Failed(JarProblem::Missing, std::strerror(error));
        }
        if (error == ELOOP) {
            return Failed(JarProblem::NotTrusted, "not used: it is a symbolic link");
        }
        return Failed(JarProblem::Unreadable, std::strerror(error));
    }
    struct stat file {};
    if (::fstat(fd.get(), &file) != 0) {
        return Failed(JarProblem::Unreadable, std::strerror(errno));
    }
    if (!S_ISREG(file.st_mode)) {
        return Failed(JarProblem::NotTrusted, "not used: it is not a regular file");
    }
    // Someone else's file in our place could hand us their session, or be
    // theirs to read.
    if (file.st_uid != ::geteuid()) {
        return Failed(JarProblem::NotTrusted, "not used: it belongs to another user");
    }
    if (static_cast<std::size_t>(file.st_size) > kMaxJarFileBytes) {
        return Failed(JarProblem::Unreadable, "it is larger than 4 MiB");
    }
    FileRead contents = ReadOpenFile(fd.get(), kMaxJarFileBytes);
    if (contents.problem == ReadProblem::TooLarge) {
        return Failed(JarProblem::Unreadable, "it is larger than 4 MiB");
    }
    if (!contents.ok()) {
        return Failed(JarProblem::Unreadable, contents.reason);
    }
    const std::string& bytes = contents.bytes;

    JarRead read = ReadJarLines(bytes);
    // The path may name a file that is no jar at all (a typo, another
    // program's file): it is neither used nor changed.
    if (!LooksLikeAJar(bytes, read)) {
        return Failed(JarProblem::NotTrusted,
                      "not used and left as it is: it is not a cookie jar (no cookie file "
                      "header, and lines that are no cookies)");
    }
    bool tightened = false;
    if ((file.st_mode & 077) != 0) {
        // On the open file, so the mode changes on the very file that was read.
        if (makePrivate(fd.get()) != 0) {
            return Failed(JarProblem::NotTrusted,
                          std::string("not used: other users may read or change it, and it "
                                      "cannot be made private: ") +
                              std::strerror(errno));
        }
        // Some file systems accept the change and keep the old mode.
        if (::fstat(fd.get(), &file) != 0 || (file.st_mode & 077) != 0) {
            return Failed(JarProblem::NotTrusted,
                          "not used: other users may read or change it, and its file system "
                          "keeps it so");
        }
        tightened = true;
    }
    if (tightened) {
        read.problem = JarProblem::Tightened;
        read.reason = "other users could read or change it; it is now private (mode 0600)";
        if (read.damagedLines > 0) {
            read.reason += "; " + LinesSkipped(read.damagedLines);
        }
    } else if (read.damagedLines > 0) {
        read.problem = JarProblem::Damaged;
        read.reason = LinesSkipped(read.damagedLines);
    }
    return read;
}

bool WriteCookieJar(const std::filesystem::path& jar, const std::vector<JarCookie>& cookies,
                    std::string* error) {
    return WriteCookieJar(jar, cookies, static_cast<int64_t>(std::time(nullptr)), error);
}

bool WriteCookieJar(const std::filesystem::path& jar, const std::vector<JarCookie>& cookies,
                    int64_t now, std::string* error) {
    std::string ignored;
    std::string& reason = error != nullptr ? *error : ignored;
    if (jar.empty() || !jar.has_filename()) {
        reason = "no cookie jar is named";
        return false;
    }
    std::string content;
    content += kNetscapeHeader;
    content += '\n';
    content += kVelmoraComment;
    content += '\n';
    for (const JarCookie& cookie : cookies) {
        // A cookie that would break the file, or one the marketplace no longer
        // honours, is left out; the rest still make a whole jar.
        if (!FitsNetscapeLine(cookie) || (cookie.expiry != 0 && cookie.expiry <= now)) {
            continue;
        }
        content += NetscapeLine(cookie);
        content += '\n';
    }
    if (content.size() > kMaxJarFileBytes) {
        reason = "the cookies come to more than 4 MiB";
        return false;
    }
    // Another program's file at the jar's path is not replaced by cookies.
    if (const FileRead existing = ReadRegularFile(jar, kMaxJarFileBytes);
        existing.ok() && !LooksLikeAJar(existing.bytes, ReadJarLines(existing.bytes))) {
        reason = "cannot replace " + jar.string() + ": it is not a cookie jar";
        return false;
    } else if (existing.problem == ReadProblem::TooLarge) {
        reason = "cannot replace " + jar.string() + ": it is larger than 4 MiB, so no jar";
        return false;
    }
    AtomicWriteOptions options;
    // The jar holds the seller's sign-in: private whatever the file was, its
    // folders private too, and never a link, which its reader refuses as well.
    options.forcedMode = 0600;
    options.folderMode = 0700;
    options.followLinks = false;
    const FileWrite written = WriteFileAtomically(jar, content, options);
    reason = written.reason;
    return written.ok;
}

std::filesystem::path DefaultCookieJarPath(const EnvironmentLookup& environment) {
    if (const auto chosen = environment(kCookieJarVariable); chosen && !chosen->empty()) {
        return std::filesystem::path(*chosen);
    }
    const std::filesystem::path folder = UserDataFolder(environment);
    return folder.empty() ? folder : folder / "cookies.txt";
}

}  // namespace velmora::web
