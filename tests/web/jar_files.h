// Files for the cookie jar's tests: a scratch folder of the test's own, and a
// jar written byte for byte with the mode a test wants.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "web/cookie_jar.h"

namespace velmora::web {

// Readable cookies in a failed expectation; the value is shown as read.
inline void PrintTo(const JarCookie& cookie, std::ostream* out) {
    *out << "{" << (cookie.httpOnly ? "httpOnly " : "") << cookie.domain
         << (cookie.includeSubdomains ? " +sub" : "") << " " << cookie.path
         << (cookie.secure ? " secure" : "") << " exp=" << cookie.expiry << " " << cookie.name
         << "=" << ::testing::PrintToString(cookie.value) << "}";
}

}  // namespace velmora::web

namespace velmora::testing {

// A cookie with the fields a test names; the rest as a fresh cookie has them.
inline web::JarCookie Cookie(std::string domain, std::string name, std::string value) {
    web::JarCookie cookie;
    cookie.domain = std::move(domain);
    cookie.name = std::move(name);
    cookie.value = std::move(value);
    return cookie;
}

class ScratchFolder {
  public:
    ScratchFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "velmora-jar-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "mkdtemp: " << errno;
        }
        path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code error;
        // Folders a test made unwritable must become removable again.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, error)) {
            if (!entry.is_symlink(error)) {
                std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, error);
            }
        }
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, error);
        std::filesystem::remove_all(path_, error);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

inline std::string FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes `bytes` in place (same inode when the file exists) and sets `mode`;
// makes the folder when it is missing.
inline void WriteBytes(const std::filesystem::path& path, std::string_view bytes,
                       mode_t mode = 0600) {
    std::filesystem::create_directories(path.parent_path());
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(out.good()) << path;
    }
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

// The names in `folder`, sorted: what a write left behind beside its file.
inline std::vector<std::string> FolderEntries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::ranges::sort(names);
    return names;
}

inline mode_t ModeOf(const std::filesystem::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        return 0;
    }
    return status.st_mode & 07777;
}

}  // namespace velmora::testing
