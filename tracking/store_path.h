// Where the check store lives: the user's data folder, as the XDG base
// directory convention names it.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "web/environment.h"

namespace velmora::tracking {

// Reads one environment variable; tests pass their own.
using EnvironmentLookup = web::EnvironmentLookup;

// The process's environment.
using web::ProcessEnvironment;

// $XDG_DATA_HOME/velmora/checks.sqlite3 when XDG_DATA_HOME is an absolute path,
// else $HOME/.local/share/velmora/checks.sqlite3; empty when neither is set.
std::filesystem::path DefaultStorePath(const EnvironmentLookup& environment = ProcessEnvironment);

// Names another store for both front ends, so a test, a demo or a second
// shop's schedule can keep its records apart.
inline constexpr std::string_view kStoreVariable = "VELMORA_STORE";

// $VELMORA_STORE when it is set and not empty, else DefaultStorePath.
std::filesystem::path ChosenStorePath(const EnvironmentLookup& environment = ProcessEnvironment);

}  // namespace velmora::tracking
