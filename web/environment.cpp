/*
 * Reads single environment variables and works out Velmora's data folder from them, trying
 * XDG_DATA_HOME before HOME.
 */
#include "web/environment.h"

#include <cstdlib>

namespace velmora::web {

std::optional<std::string> ProcessEnvironment(std::string_view name) {
    // getenv needs a NUL-terminated name, so the view is copied into a string first.
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value);
}

std::filesystem::path UserDataFolder(const EnvironmentLookup& environment) {
    // The convention says a relative XDG_DATA_HOME is invalid and to be ignored.
    if (const auto data = environment("XDG_DATA_HOME");
        data && !data->empty() && (*data)[0] == '/') {
        return std::filesystem::path(*data) / "velmora";
    }
    // An empty HOME counts as unset, so no relative folder results.
    if (const auto home = environment("HOME"); home && !home->empty()) {
        return std::filesystem::path(*home) / ".local" / "share" / "velmora";
    }
    return {};
}

}  // namespace velmora::web
