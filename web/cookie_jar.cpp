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

namespace velmora::web {
namespace {

constexpr std::string_view kHttpOnlyPrefix = "#HttpOnly_";
constexpr std::string_view kVelmoraComment =
    "# Velmora's marketplace sign-in. Written by the program, which replaces the whole file.";

std::string SystemError(int error) {
    return std::strerror(error);
}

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

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    // Closes now, reporting what close says (a delayed write error shows here).
    int Close() {
        const int result = ::close(fd_);
        fd_ = -1;
        return result;
    }

  private:
    int fd_;
};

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

// Makes every missing folder of `folder`, each 0700: they hold the seller's sign-in.
bool MakeFolders(const std::filesystem::path& folder, std::string* error) {
    std::filesystem::path prefix;
    for (const auto& part : folder) {
        prefix /= part;
        if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) {
            *error = "cannot make the folder " + prefix.string() + ": " + SystemError(errno);
            return false;
        }
    }
    return true;
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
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
            SystemError(error));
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
            return Failed(JarProblem::Missing, SystemError(error));
        }
        if (error == ELOOP) {
            return Failed(JarProblem::NotTrusted, "not used: it is a symbolic link");
        }
        return Failed(JarProblem::Unreadable, SystemError(error));
    }
    struct stat file {};
    if (::fstat(fd.get(), &file) != 0) {
        return Failed(JarProblem::Unreadable, SystemError(errno));
    }
    if (!S_ISREG(file.st_mode)) {
        return Failed(JarProblem::NotTrusted, "not used: it is not a regular file");
    }
    // Someone else's file in our place could hand us their session, or be
    // theirs to read.
    if (file.st_uid != ::geteuid()) {
        return Failed(JarProblem::NotTrusted, "not used: it belongs to another user");
    }
    bool tightened = false;
    if ((file.st_mode & 077) != 0) {
        // On the open file, so the mode changes on the very file that is read.
        if (makePrivate(fd.get()) != 0) {
            return Failed(JarProblem::NotTrusted,
                          "not used: other users may read or change it, and it cannot be made "
                          "private: " +
                              SystemError(errno));
        }
        // Some file systems accept the change and keep the old mode.
        if (::fstat(fd.get(), &file) != 0 || (file.st_mode & 077) != 0) {
            return Failed(JarProblem::NotTrusted,
                          "not used: other users may read or change it, and its file system "
                          "keeps it so");
        }
        tightened = true;
    }
    if (static_cast<std::size_t>(file.st_size) > kMaxJarFileBytes) {
        return Failed(JarProblem::Unreadable, "it is larger than 4 MiB");
    }
    std::string bytes;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return Failed(JarProblem::Unreadable, SystemError(errno));
        }
        if (got == 0) {
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
        // The file may have grown since it was measured.
        if (bytes.size() > kMaxJarFileBytes) {
            return Failed(JarProblem::Unreadable, "it is larger than 4 MiB");
        }
    }

    JarRead read;
    std::string_view rest = bytes;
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
    const std::filesystem::path folder =
        jar.has_parent_path() ? jar.parent_path() : std::filesystem::path(".");
    if (!MakeFolders(folder, &reason)) {
        return false;
    }
    std::string temporary = (folder / ("." + jar.filename().string() + ".XXXXXX")).string();
    // mkostemp creates the file 0600 whatever the umask, so the cookies are
    // never readable by others, not even for a moment.
    FileDescriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (fd.get() < 0) {
        reason = "cannot create a file in " + folder.string() + ": " + SystemError(errno);
        return false;
    }
    const auto fail = [&](std::string text) {
        reason = std::move(text) + ": " + SystemError(errno);
        ::unlink(temporary.c_str());
        return false;
    };
    if (!WriteAll(fd.get(), content)) {
        return fail("cannot write " + temporary);
    }
    if (::fsync(fd.get()) != 0) {
        return fail("cannot write " + temporary);
    }
    if (fd.Close() != 0) {
        return fail("cannot write " + temporary);
    }
    if (::rename(temporary.c_str(), jar.c_str()) != 0) {
        return fail("cannot replace " + jar.string());
    }
    // The rename itself reaches the disk with the folder; the jar is already
    // whole, so a failure here loses nothing the seller could act on.
    if (const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return true;
}

std::filesystem::path DefaultCookieJarPath(const EnvironmentLookup& environment) {
    if (const auto chosen = environment(kCookieJarVariable); chosen && !chosen->empty()) {
        return std::filesystem::path(*chosen);
    }
    const std::filesystem::path folder = UserDataFolder(environment);
    return folder.empty() ? folder : folder / "cookies.txt";
}

}  // namespace velmora::web
