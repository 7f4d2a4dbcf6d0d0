#include "tracking/store_path.h"

#include <cstdlib>

namespace velmora::tracking {

std::optional<std::string> ProcessEnvironment(std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value);
}

std::filesystem::path DefaultStorePath(const EnvironmentLookup& environment) {
    const std::filesystem::path file = std::filesystem::path("velmora") / "checks.sqlite3";
    // The convention says a relative XDG_DATA_HOME is invalid and to be ignored.
    if (const auto data = environment("XDG_DATA_HOME");
        data && !data->empty() && (*data)[0] == '/') {
        return std::filesystem::path(*data) / file;
    }
    if (const auto home = environment("HOME"); home && !home->empty()) {
        return std::filesystem::path(*home) / ".local" / "share" / file;
    }
    return {};
}

std::filesystem::path ChosenStorePath(const EnvironmentLookup& environment) {
    if (const auto chosen = environment(kStoreVariable); chosen && !chosen->empty()) {
        return std::filesystem::path(*chosen);
    }
    return DefaultStorePath(environment);
}

}  // namespace velmora::tracking
