// A browser profile read by a second program: the window's browser holds its
// profile while it runs (Chromium refuses a second browser on it outright),
// and a second writer could tear the seller's sign-in. So velmora-check reads
// a private copy of the profile, made when it starts and removed when it is
// done; what the marketplace changes in it during the check is let go, and
// the window's own profile is never written.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace velmora::browser {

class ProfileCopy {
  public:
    // Copies `profile` into a new folder only this user may open, under the
    // temporary folder. Caches and a running browser's lock files are left
    // out: they are large, rebuilt on demand, and a copied lock would claim
    // the copy for the window's browser. Nothing when `profile` is no folder
    // or cannot be copied; `problem` says why. A profile not made yet (the
    // seller never signed in) gives an empty copy.
    static std::optional<ProfileCopy> Make(const std::filesystem::path& profile,
                                           std::string* problem);

    ProfileCopy(ProfileCopy&& other) noexcept;
    ProfileCopy& operator=(ProfileCopy&&) = delete;
    ProfileCopy(const ProfileCopy&) = delete;
    ProfileCopy& operator=(const ProfileCopy&) = delete;
    ~ProfileCopy();

    const std::filesystem::path& Folder() const { return folder_; }

  private:
    explicit ProfileCopy(std::filesystem::path folder) : folder_(std::move(folder)) {}
    std::filesystem::path folder_;  // the copy's profile folder
    std::filesystem::path base_;    // the private folder around it, removed whole
};

// Whether a profile entry is one a copy leaves out, by its name.
bool IsLeftOutOfProfileCopy(const std::filesystem::path& name);

}  // namespace velmora::browser
