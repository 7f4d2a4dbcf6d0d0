// The cookie jar: the seller's marketplace cookies in a Netscape-format file in
// the user's data folder. The sign-in window writes it; the HTTP client reads it
// and sends its cookies with every fetch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "web/environment.h"

namespace velmora::web {

struct JarCookie {
    std::string domain;  // as the cookie names it, e.g. ".jd.com" or "search.jd.com"
    bool includeSubdomains = false;
    std::string path = "/";
    bool secure = false;
    bool httpOnly = false;
    int64_t expiry = 0;  // unix seconds; 0 = session cookie
    std::string name;
    std::string value;
    friend bool operator==(const JarCookie&, const JarCookie&) = default;
};

// A line longer than this is damaged rather than read: no real cookie comes
// near it, and libcurl would not send one that does.
inline constexpr std::size_t kMaxJarLineBytes = std::size_t{8} << 10;
// A jar larger than this is not read at all: a marketplace session is a few
// kilobytes, and a file this size is something else.
inline constexpr std::size_t kMaxJarFileBytes = std::size_t{4} << 20;

// The first line of every jar, as libcurl and browsers write it.
inline constexpr std::string_view kNetscapeHeader = "# Netscape HTTP Cookie File";

// Whether the cookie can be written as one line and read back the same:
// domain, path and name not empty, the path starting with '/', no TAB, CR, LF or
// NUL in any field (NUL too, since libcurl takes each line as a C string), a
// domain without blanks that does not start with '#' (the line would read as a
// comment), an expiry not before 1970, and the line within kMaxJarLineBytes.
bool FitsNetscapeLine(const JarCookie& cookie);

// `[#HttpOnly_]domain TAB TRUE|FALSE TAB path TAB TRUE|FALSE TAB expiry TAB name TAB value`,
// without a line end. Callers write only cookies that FitsNetscapeLine accepts.
std::string NetscapeLine(const JarCookie& cookie);

// The cookie of one line (a CR at its end is ignored); nothing for a comment, a
// blank line or a damaged one (wrong number of fields, a flag other than TRUE or
// FALSE, an expiry that is not a whole number of seconds, an over-long line).
std::optional<JarCookie> ParseNetscapeLine(std::string_view line);

enum class JarProblem { None, Missing, Unreadable, Tightened, NotTrusted, Damaged };

struct JarRead {
    std::vector<JarCookie> cookies;
    // Tightened is told rather than Damaged when both happened; damagedLines
    // still counts.
    JarProblem problem = JarProblem::None;
    std::string reason;  // for the seller or standard error; empty when None
    int damagedLines = 0;
    friend bool operator==(const JarRead&, const JarRead&) = default;
};

// Reads the jar. A file that does not read as a cookie jar (neither the
// Netscape header nor cookies alone; an empty file is an empty jar) is not
// trusted (NotTrusted, no cookies) and left exactly as it is. A jar readable
// or writable by group or others is then tightened to 0600 (Tightened,
// cookies still read); when it cannot be, it is not trusted either. Also not
// trusted: a jar that is not a regular file (symbolic link, folder, fifo) or
// is not owned by this user.
// Damaged lines are skipped and counted (Damaged when any, the good ones still
// read). A jar larger than kMaxJarFileBytes is Unreadable. Missing (no such
// file, or a folder on the way is a file) is no error for callers: no
// cookies yet.
JarRead ReadCookieJar(const std::filesystem::path& jar);

// Sets the open jar's mode to 0600: 0 or -1 with errno set, as fchmod.
using MakePrivate = std::function<int(int fd)>;
// ReadCookieJar with its way of tightening given, so a test can have it fail as
// on a read-only or permission-less file system.
JarRead ReadCookieJar(const std::filesystem::path& jar, const MakePrivate& makePrivate);

// Writes the whole jar: a temporary file created 0600 in the same folder,
// fsync, then renamed over the jar, so a reader sees the old jar or the new
// one and never a part; the jar is 0600 whatever the old file's mode. Creates
// missing folders 0700. Refuses to replace a file that is no cookie jar, a
// symbolic link, or anything that is no regular file. Drops expired cookies
// (expiry at or before `now`) and those FitsNetscapeLine refuses. On failure
// returns false with the reason in `error` (when given) and leaves the old jar
// as it was.
bool WriteCookieJar(const std::filesystem::path& jar, const std::vector<JarCookie>& cookies,
                    std::string* error);
bool WriteCookieJar(const std::filesystem::path& jar, const std::vector<JarCookie>& cookies,
                    int64_t now, std::string* error);

// Names another jar for both front ends, so a test or a second shop keeps its
// sign-in apart.
inline constexpr std::string_view kCookieJarVariable = "VELMORA_COOKIE_JAR";

// $VELMORA_COOKIE_JAR when it is set and not empty, else cookies.txt in the
// user's data folder (beside the check store); empty when there is no data folder.
std::filesystem::path DefaultCookieJarPath(
    const EnvironmentLookup& environment = ProcessEnvironment);

}  // namespace velmora::web
