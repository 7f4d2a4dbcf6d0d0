// The process's environment and the user's data folder, as the web toolkit
// reads them; tests pass a lookup of their own instead of changing the process.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::web {

// Reads one environment variable: nothing when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(std::string_view name)>;

// The process's environment.
std::optional<std::string> ProcessEnvironment(std::string_view name);

// Velmora's folder in the user's data folder, as the XDG base directory
// convention names it: $XDG_DATA_HOME/velmora when XDG_DATA_HOME is an absolute
// path, else $HOME/.local/share/velmora; empty when neither is set.
std::filesystem::path UserDataFolder(const EnvironmentLookup& environment = ProcessEnvironment);

}  // namespace velmora::web
