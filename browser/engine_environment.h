// What the engine's processes need before the first profile exists: the
// sandbox decision, Chromium's switches and the one proxy route.
#pragma once

#include <optional>
#include <ostream>
#include <string>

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

// Sends all of the engine's traffic through `proxy` ("http://host:port"), or
// directly when there is none; the desktop's own proxy settings are not
// consulted, so the engine and the plain client take the same route.
// Returns false for a proxy address it cannot read (the engine then goes direct).
bool UseProxyRoute(const std::optional<std::string>& proxy);

}  // namespace velmora::browser
