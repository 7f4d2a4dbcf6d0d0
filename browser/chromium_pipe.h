// The seller's own Chromium (or Chrome) as a child process driven over the
// DevTools protocol on a pair of pipes: the browser reads commands on its fd 3
// and writes replies and events on its fd 4, each message a JSON text ending
// in a NUL byte. No port is opened, so no other program on the machine can
// drive the browser.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "web/environment.h"
#include "web/json.h"

namespace velmora::browser {

// The browser to drive: VELMORA_CHROMIUM when set (that path only, nothing if
// it is not an executable file), else the first of chromium,
// chromium-browser, google-chrome and google-chrome-stable on PATH.
std::optional<std::filesystem::path> FindChromium(
    const web::EnvironmentLookup& environment = web::ProcessEnvironment);

struct ChromiumLaunch {
    std::filesystem::path profileFolder;
    // "http://host:port", or none for a direct connection.
    std::optional<std::string> proxy;
    // Fetching runs without a window; signing in shows the browser's own.
    bool headless = true;
    int windowWidth = 1280;
    int windowHeight = 900;
    // The page the first window shows.
    std::string startPage = "about:blank";
};

// The command line after the program's name.
std::vector<std::string> ChromiumArguments(const ChromiumLaunch& launch);

// One running browser. Ended, and its process reaped, by End or the destructor.
class ChromiumProcess {
  public:
    // Nothing, and `problem` says why, when the program cannot be started.
    static std::unique_ptr<ChromiumProcess> Start(const std::filesystem::path& executable,
                                                  const std::vector<std::string>& arguments,
                                                  std::string* problem);
    ~ChromiumProcess();
    ChromiumProcess(const ChromiumProcess&) = delete;
    ChromiumProcess& operator=(const ChromiumProcess&) = delete;

    pid_t Pid() const { return pid_; }

    // Writes one message; false once the browser is gone.
    bool Send(std::string_view message);

    enum class Wait {
        Message,  // `message` holds the next one
        Timeout,  // `until` passed
        Woken,    // Wake was called
        Closed,   // the browser closed its end: it exited or is exiting
    };
    Wait Next(std::string& message, std::chrono::steady_clock::time_point until);

    // From any thread: makes a Next under way (or the next one) return Woken.
    void Wake() const;

    // Whether the process has exited (it stays unreaped until End).
    bool Exited() const;

    // Asks the browser to close (it saves the profile), gives it `grace`,
    // then kills whatever is left of it and reaps the process. Idempotent.
    void End(std::chrono::milliseconds grace);

  private:
    ChromiumProcess() = default;
    void CloseFds();
    bool WaitForExit(std::chrono::milliseconds within) const;

    pid_t pid_ = -1;
    bool reaped_ = false;
    int commandFd_ = -1;  // our end of the browser's fd 3
    int replyFd_ = -1;    // our end of the browser's fd 4
    int wakeFd_ = -1;     // an eventfd
    std::string pending_;
    bool replyClosed_ = false;
};

// Calls and events over one browser's pipe. Single-threaded: the fetcher
// drives it under its own lock; only Wake may come from elsewhere.
class DevToolsClient {
  public:
    explicit DevToolsClient(ChromiumProcess& process) : process_(process) {}

    enum class Outcome {
        Ok,
        Error,    // the browser answered with an error
        Timeout,  // `until` passed first
        Stopped,  // `stopped` said so
        Closed,   // the browser went away
    };
    struct Reply {
        Outcome outcome = Outcome::Closed;
        web::Json result;   // Ok: the result object
        std::string error;  // Error: the browser's message
    };

    // Sends a command (to a page's session when `session` is not empty) and
    // waits for its answer. Events arriving meanwhile are kept for NextMessage.
    // `stopped` is asked whenever the wait wakes.
    Reply Call(std::string_view method, web::Json params, std::string_view session,
               std::chrono::steady_clock::time_point until, const std::function<bool()>& stopped);

    // Sends a command whose answer nobody waits for; its id, or -1 once the
    // browser is gone. With `awaited`, its answer comes back as a message
    // from NextMessage (an object with "id"), else it is dropped.
    long long Post(std::string_view method, web::Json params, std::string_view session,
                   bool awaited = false);

    // The next event or awaited answer, kept or new; Ok with the whole
    // message in `result` (method, params and sessionId, or id and result).
    Reply NextMessage(std::chrono::steady_clock::time_point until,
                      const std::function<bool()>& stopped);

    // Forgets what was kept: events of pages closed since, answers nobody
    // waits for any more.
    void Forget();

  private:
    // Reads one message into messages_, or into `answer` when it answers `id`.
    Outcome ReadOne(long long id, web::Json* answer, std::chrono::steady_clock::time_point until,
                    const std::function<bool()>& stopped);

    ChromiumProcess& process_;
    long long nextId_ = 1;
    std::deque<web::Json> messages_;
    std::set<long long> awaited_;
};

// Who holds a browser profile: "host-pid" from Chromium's SingletonLock when a
// process on this machine that is still running holds it, nothing when the
// profile is free (or its lock was left by a process that is gone).
std::optional<std::string> ProfileHolder(const std::filesystem::path& profileFolder);

}  // namespace velmora::browser
