/*
 * Makes a private temporary copy of a browser profile folder and removes it again when the copy
 * object goes. Make creates a folder with mkdtemp under the system temporary folder and adds a
 * "profile" folder inside it. It then walks the source tree, creating folders and copying regular
 * files, and skips every symbolic link and every entry whose name is in kLeftOut. A copy holds two
 * paths: folder_, which readers get, and base_, the mkdtemp folder that the destructor removes
 * whole. A move empties the source object, so only one object removes the folder.
 */
#include "browser/profile_copy.h"

#include <stdlib.h>

#include <array>
#include <string_view>
#include <system_error>

namespace velmora::browser {
namespace {

namespace fs = std::filesystem;

// Caches of Chromium and of Qt WebEngine, and a running browser's claims.
constexpr std::array<std::string_view, 13> kLeftOut = {
    "cache",         "Cache",         "Code Cache",        "GPUCache",
    "GrShaderCache", "ShaderCache",   "GraphiteDawnCache", "DawnCache",
    "Crashpad",      "SingletonLock", "SingletonSocket",   "SingletonCookie",
    "lockfile",
};

}  // namespace

// Only the last path component is compared, so "Default/Cache" and "Cache" both match; the test is
// exact and case-sensitive, which is why "cache" and "Cache" are listed apart.
bool IsLeftOutOfProfileCopy(const fs::path& name) {
    const std::string text = name.filename().string();
    for (const std::string_view left : kLeftOut) {
        if (text == left) {
            return true;
        }
    }
    return false;
}

std::optional<ProfileCopy> ProfileCopy::Make(const fs::path& profile, std::string* problem) {
    std::error_code error;
    // symlink_status does not follow a link, so a dangling link here counts as existing, fails
    // is_directory below, and is refused as no profile folder.
    const bool exists = fs::exists(fs::symlink_status(profile, error));
    if (exists && !fs::is_directory(profile, error)) {
        *problem = profile.string() + " is no profile folder";
        return std::nullopt;
    }
    std::string pattern = (fs::temp_directory_path(error) / "velmora-profile-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place, so afterwards `pattern` names the folder it
    // created, with mode 0700.
    if (error || mkdtemp(pattern.data()) == nullptr) {
        *problem = "no private temporary folder for a copy of the profile";
        return std::nullopt;
    }
    ProfileCopy copy(fs::path(pattern) / "profile");
    // base_ is set as soon as the folder exists, so every later return of nullopt destroys this
    // local copy and removes the whole temporary folder.
    copy.base_ = pattern;
    fs::create_directory(copy.folder_, error);
    if (!exists) {
        return copy;
    }
    auto entries = fs::recursive_directory_iterator(
        profile, fs::directory_options::skip_permission_denied, error);
    // The condition tests `error` before the iterator is dereferenced, so a failed construction or
    // increment ends the walk.
    for (; !error && entries != fs::recursive_directory_iterator(); entries.increment(error)) {
        const fs::directory_entry& entry = *entries;
        if (IsLeftOutOfProfileCopy(entry.path())) {
            if (entry.is_directory(error)) {
                // This keeps the walk out of a left-out folder such as "Code Cache", so none of
                // its contents is visited.
                entries.disable_recursion_pending();
            }
            continue;
        }
        // Links are not followed: a profile holds none of its own but the
        // running browser's lock, and one could lead anywhere.
        if (entry.is_symlink(error)) {
            continue;
        }
        // For profile /p and entry /p/Default/Cookies the target is
        // <base>/profile/Default/Cookies; the iterator yields a folder before its contents, so the
        // folder exists before its files are copied.
        const fs::path target = copy.folder_ / fs::relative(entry.path(), profile, error);
        if (error) {
            break;
        }
        if (entry.is_directory(error)) {
            fs::create_directory(target, error);
        } else if (entry.is_regular_file(error)) {
            fs::copy_file(entry.path(), target, error);
        }
    }
    if (error) {
        *problem = "the profile cannot be copied: " + error.message();
        return std::nullopt;
    }
    return copy;
}

ProfileCopy::ProfileCopy(ProfileCopy&& other) noexcept
    : folder_(std::move(other.folder_)), base_(std::move(other.base_)) {
    // Clearing the moved-from paths makes its destructor skip remove_all, so the folder is removed
    // once, by the last owner.
    other.folder_.clear();
    other.base_.clear();
}

ProfileCopy::~ProfileCopy() {
    // Moved-from objects hold an empty base_ here; failures of remove_all are ignored.
    if (!base_.empty()) {
        std::error_code ignored;
        fs::remove_all(base_, ignored);
    }
}

}  // namespace velmora::browser
