// What the engine's processes need before the first profile exists: the
// sandbox decision, Chromium's switches and the one proxy route.
#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "web/page_fetcher.h"

namespace velmora::browser {

// Chromium refuses its sandbox as root (CI, some containers): there it is
// turned off, and `log` says so. Everyone else keeps it. Returns whether it
// was turned off here.
bool TurnOffSandboxForRoot(std::ostream& log);

// Adds Chromium switches to the ones the environment already gives, once each.
void AddChromiumSwitches(const std::string& switches);

// Keeps the engine's start-up banner (its switches, the graphics it found)
// off stderr, which belongs to the command's progress lines.
void QuietEngineLog();

// What became of the proxy route the engine was given.
enum class RouteState {
    Applied,   // through the proxy, or direct when none was named
    Unusable,  // a proxy was named but its address cannot be read
};

// How a fetch on an unusable route fails: as the plain client fails on the
// same proxy setting (libcurl cannot resolve a proxy it cannot read), so the
// two fetchers name one fault alike.
inline constexpr web::FetchFailure kUnusableProxyFailure = web::FetchFailure::Dns;

// Sends all of the engine's traffic through `proxy` ("http://host:port"), or
// directly when there is none; the desktop's own proxy settings are not
// consulted, so the engine and the plain client take the same route. A proxy
// whose address cannot be read is not a direct connection: the engine made
// on an Unusable route sends nothing and fails every fetch.
[[nodiscard]] RouteState UseProxyRoute(const std::optional<std::string>& proxy);

}  // namespace velmora::browser
