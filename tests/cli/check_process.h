// velmora-check run as a process, as a seller or a scheduler would start it.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace velmora::cli {

struct ProcessResult {
    int status = -1;  // the exit status, or 128 + the signal that ended it
    std::string out;
    std::string err;
};

using Environment = std::vector<std::pair<std::string, std::string>>;

// Runs velmora-check with `arguments` and `proxy` as its only proxy setting,
// plus `environment`. Unless that names VELMORA_STORE, the store is one that
// cannot be made, so a test never records into the user's own store; unless it
// names VELMORA_COOKIE_JAR, there is no cookie jar, so the user's own sign-in
// is neither read nor sent.
// `onError` sees the standard error so far each time more arrives, and
// `onOutput` the standard output.
ProcessResult RunCheck(const std::vector<std::string>& arguments, const std::string& proxy,
                       const std::function<void(pid_t, const std::string&)>& onError = {},
                       const Environment& environment = {},
                       const std::function<void(pid_t, const std::string&)>& onOutput = {});

// An `onError` for RunCheck that presses Ctrl-C once, as soon as the standard
// error shows `marker`; `sent` says whether it did.
std::function<void(pid_t, const std::string&)> CtrlCWhenErrorShows(std::string marker, bool& sent);

// A run that Ctrl-C ended cleanly: it was sent, the exit status says so, the
// reason is on standard error and nothing half-done reached standard output.
void ExpectInterruptedCleanly(const ProcessResult& run, bool sent);

}  // namespace velmora::cli
