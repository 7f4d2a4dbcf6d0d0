// Mounts made for one test and seen by nobody else: a child process gets a
// mount namespace of its own (as root; otherwise inside a user namespace of
// its own, where the system allows one), makes its mounts there and runs the
// code under test; the mounts vanish with the child.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace velmora::testing {

struct NamespaceRun {
    // Why the child could not have a mount namespace of its own; empty when
    // `body` ran.
    std::string skipped;
    // What `body` returned, or what it threw.
    std::string output;
};

// Runs `body` in a forked child with a mount namespace of its own, in which
// every mount is private. `body` reports what it saw as text, since a
// failure recorded in the child would not reach the test.
NamespaceRun InOwnMountNamespace(const std::function<std::string()>& body);

// Mounts `source` on `target` as a bind mount, read-only when asked; the
// error, or empty. For use inside InOwnMountNamespace.
std::string BindMount(const std::filesystem::path& source, const std::filesystem::path& target,
                      bool readOnly = false);

}  // namespace velmora::testing
