// The program's own preferences, kept in velmora.ini in the user's config
// folder. They never go into the settings file that keeps the window's boxes:
// that file's lines belong to the window's fields alone.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/ini_document.h"
#include "app/settings_file.h"
#include "tracking/store_path.h"

namespace velmora::app {

inline constexpr std::string_view kPreferencesFileName = "velmora.ini";

// How rank pages are fetched: directly over HTTP, or through the browser engine.
inline constexpr std::string_view kFetchSection = "fetch";
inline constexpr std::string_view kFetchEngineKey = "engine";
inline constexpr std::string_view kFetchPlain = "http";
inline constexpr std::string_view kFetchBrowser = "browser";
// Which browser reads pages: the seller's own Chromium where one is installed
// (the default), or the built-in engine ("builtin").
inline constexpr std::string_view kBrowserKey = "browser";
inline constexpr std::string_view kBrowserChromium = "chromium";
inline constexpr std::string_view kBrowserBuiltin = "builtin";
// The delivery area the window's queries read results for: a city or the
// marketplace's area code, as velmora-check's --area takes it; empty or
// missing: the marketplace's own choice.
inline constexpr std::string_view kAreaKey = "area";

// Names another folder for the preferences file, so a test or a second shop
// keeps its preferences apart.
inline constexpr std::string_view kConfigFolderVariable = "VELMORA_CONFIG_DIR";

// $VELMORA_CONFIG_DIR/velmora.ini when it is set and not empty, else
// $XDG_CONFIG_HOME/velmora/velmora.ini when XDG_CONFIG_HOME is an absolute
// path, else $HOME/.config/velmora/velmora.ini; empty when none is set.
std::filesystem::path PreferencesPath(
    const tracking::EnvironmentLookup& environment = tracking::ProcessEnvironment);

// String values by section and key, read once when made and written at every
// change. The file is replaced as a whole or not at all, and every line that
// is not changed keeps its bytes, so keys written by a later version survive.
// A missing or damaged file gives the defaults; a file that exists but cannot
// be read is never replaced, even by a change: the change then holds for this
// session only and Set says it was not saved. Used on one thread.
class Preferences {
  public:
    enum class FileState {
        NoFile,      // no path: the preferences live for this session only
        Missing,     // not there (yet)
        Read,        // read, whatever its lines hold
        Unreadable,  // there, but could not be read; left alone
    };

    // An empty path keeps the preferences in memory.
    explicit Preferences(std::filesystem::path path = {},
                         std::shared_ptr<SettingsStorage> storage = MakeFileSettingsStorage());

    const std::filesystem::path& Path() const { return path_; }
    // What the last read or write found.
    FileState State() const { return state_; }

    // Nothing when the key is absent or its value is not UTF-8.
    std::optional<std::string> Get(std::string_view section, std::string_view key) const;
    std::string Get(std::string_view section, std::string_view key,
                    std::string_view fallback) const;

    // Holds `value` from now on and writes the file, on top of what the file
    // holds at this moment (another window may have changed other keys).
    // False when the file could not be written or read; the value still holds
    // for this session. A value with a line break or a NUL is refused (false,
    // nothing changes). Sections and keys are plain names without "=", "]"
    // or line breaks.
    bool Set(std::string_view section, std::string_view key, std::string_view value);

  private:
    std::filesystem::path path_;
    std::shared_ptr<SettingsStorage> storage_;
    IniDocument document_;
    FileState state_ = FileState::NoFile;
};

}  // namespace velmora::app
