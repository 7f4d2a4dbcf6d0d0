#include "app/preferences.h"

#include <utility>

#include "web/codec.h"

namespace velmora::app {
namespace {

// The first line of a file this program creates, so a seller who opens it
// knows what it is and where the window's boxes are kept instead.
constexpr std::string_view kNewFileHeader =
    "; Velmora's own preferences. The window's boxes are kept in Tarnevo.ini.\n";

bool HoldsLineBreak(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

}  // namespace

std::filesystem::path PreferencesPath(const tracking::EnvironmentLookup& environment) {
    if (const auto chosen = environment(kConfigFolderVariable); chosen && !chosen->empty()) {
        return std::filesystem::path(*chosen) / std::string(kPreferencesFileName);
    }
    const std::filesystem::path file = std::filesystem::path("velmora") / kPreferencesFileName;
    // The base directory convention says a relative XDG_CONFIG_HOME is to be ignored.
    if (const auto config = environment("XDG_CONFIG_HOME");
        config && !config->empty() && (*config)[0] == '/') {
        return std::filesystem::path(*config) / file;
    }
    if (const auto home = environment("HOME"); home && !home->empty()) {
        return std::filesystem::path(*home) / ".config" / file;
    }
    return {};
}

Preferences::Preferences(std::filesystem::path path, std::shared_ptr<SettingsStorage> storage)
    : path_(std::move(path)), storage_(std::move(storage)) {
    if (path_.empty()) {
        return;
    }
    SettingsStorage::Contents contents = storage_->Read(path_);
    switch (contents.status) {
        case SettingsStorage::Status::Read:
            document_ = IniDocument::Parse(contents.bytes);
            state_ = FileState::Read;
            break;
        case SettingsStorage::Status::Missing:
            state_ = FileState::Missing;
            break;
        case SettingsStorage::Status::Failed:
            state_ = FileState::Unreadable;
            break;
    }
}

std::optional<std::string> Preferences::Get(std::string_view section, std::string_view key) const {
    std::optional<std::string> value = document_.Get(section, key);
    // Bytes that are not UTF-8 are damage, not a value: the default stands.
    if (value && !web::IsValidUtf8(*value)) {
        return std::nullopt;
    }
    return value;
}

std::string Preferences::Get(std::string_view section, std::string_view key,
                             std::string_view fallback) const {
    return Get(section, key).value_or(std::string(fallback));
}

bool Preferences::Set(std::string_view section, std::string_view key, std::string_view value) {
    if (HoldsLineBreak(value)) {
        return false;
    }
    if (path_.empty()) {
        document_.Set(section, key, value);
        return true;
    }
    // On top of the file as it is now, so a key another window wrote since
    // this one started is kept.
    SettingsStorage::Contents contents = storage_->Read(path_);
    IniDocument updated;
    switch (contents.status) {
        case SettingsStorage::Status::Read:
            if (!contents.bytes.empty()) {
                updated = IniDocument::Parse(contents.bytes);
                break;
            }
            [[fallthrough]];
        case SettingsStorage::Status::Missing: {
            // Gone or never there: what this session holds is all there is.
            const std::string held = document_.Serialize();
            updated = IniDocument::Parse(held.empty() ? std::string(kNewFileHeader) : held);
            break;
        }
        case SettingsStorage::Status::Failed:
            state_ = FileState::Unreadable;
            document_.Set(section, key, value);
            return false;
    }
    updated.Set(section, key, value);
    const bool written = storage_->Write(path_, updated.Serialize());
    document_ = std::move(updated);
    if (written) {
        state_ = FileState::Read;
    }
    return written;
}

}  // namespace velmora::app
