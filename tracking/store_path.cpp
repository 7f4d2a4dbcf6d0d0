/*
 * Picks the check store's file: a non-empty VELMORA_STORE wins, otherwise the file in the user's
 * data folder.
 */
#include "tracking/store_path.h"

namespace velmora::tracking {

std::filesystem::path DefaultStorePath(const EnvironmentLookup& environment) {
    const std::filesystem::path data = web::UserDataFolder(environment);
    // An empty data folder stays empty rather than becoming the bare relative name checks.sqlite3.
    return data.empty() ? data : data / "checks.sqlite3";
}

std::filesystem::path ChosenStorePath(const EnvironmentLookup& environment) {
    if (const auto chosen = environment(kStoreVariable); chosen && !chosen->empty()) {
        return std::filesystem::path(*chosen);
    }
    return DefaultStorePath(environment);
}

}  // namespace velmora::tracking
