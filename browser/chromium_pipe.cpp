#include "browser/chromium_pipe.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

extern char** environ;

namespace velmora::browser {
namespace {

// Whether a process of group `group` is still running; a zombie is not (one
// whose parent is gone waits for the system to reap it, and holds nothing).
bool GroupHasLiveProcess(pid_t group) {
    std::error_code error;
    for (std::filesystem::directory_iterator entry("/proc", error), end; !error && entry != end;
         entry.increment(error)) {
        std::ifstream stat(entry->path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) {
            continue;
        }
        const std::size_t close = line.rfind(')');
        char state = 0;
        int parent = 0;
        int pgrp = 0;
        if (close != std::string::npos &&
            std::sscanf(line.c_str() + close + 1, " %c %d %d", &state, &parent, &pgrp) == 3 &&
            pgrp == group && state != 'Z') {
            return true;
        }
    }
    return false;
}

using Clock = std::chrono::steady_clock;

// A reply carrying a whole rendered document is the largest message; one
// beyond this is no page of ours, and the pipe is given up.
constexpr std::size_t kMaxMessageBytes = std::size_t{256} << 20;

// The browser's own fds for the protocol.
constexpr int kBrowserReadsFd = 3;
constexpr int kBrowserWritesFd = 4;
// Our copies are kept above them, so handing them over is a plain dup2.
constexpr int kFirstOwnFd = 10;

bool IsExecutableFile(const std::filesystem::path& path) {
    struct stat info {};
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           access(path.c_str(), X_OK) == 0;
}

int HighCopy(int fd) {
    const int copy = fcntl(fd, F_DUPFD_CLOEXEC, kFirstOwnFd);
    close(fd);
    return copy;
}

void CloseFd(int& fd) {
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

int MillisecondsUntil(Clock::time_point until) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
    if (left <= 0) {
        return 0;
    }
    // Long waits wake now and then; the caller's loop goes on waiting.
    return left > 1000 ? 1000 : static_cast<int>(left);
}

}  // namespace

std::optional<std::filesystem::path> FindChromium(const web::EnvironmentLookup& environment) {
    if (const std::optional<std::string> chosen = environment("VELMORA_CHROMIUM");
        chosen && !chosen->empty()) {
        if (IsExecutableFile(*chosen)) {
            return std::filesystem::path(*chosen);
        }
        return std::nullopt;
    }
    const std::string path = environment("PATH").value_or("/usr/local/bin:/usr/bin:/bin");
    for (const char* name :
         {"chromium", "chromium-browser", "google-chrome", "google-chrome-stable"}) {
        std::size_t start = 0;
        while (start <= path.size()) {
            const std::size_t end = std::min(path.find(':', start), path.size());
            const std::string folder = path.substr(start, end - start);
            start = end + 1;
            // An empty entry is the current folder, which is no place to find a browser in.
            if (folder.empty() || folder.front() != '/') {
                continue;
            }
            std::filesystem::path candidate = std::filesystem::path(folder) / name;
            if (IsExecutableFile(candidate)) {
                return candidate;
            }
        }
    }
    return std::nullopt;
}

std::vector<std::string> ChromiumArguments(const ChromiumLaunch& launch) {
    std::vector<std::string> arguments = {
        "--remote-debugging-pipe",
        "--user-data-dir=" + launch.profileFolder.string(),
        "--no-first-run",
        "--no-default-browser-check",
        "--disable-background-networking",
        "--disable-gpu",
        "--disable-dev-shm-usage",
        // navigator.webdriver stays the browser's own false, not a value a
        // script put there.
        "--disable-blink-features=AutomationControlled",
        "--window-size=" + std::to_string(launch.windowWidth) + "," +
            std::to_string(launch.windowHeight),
    };
    if (launch.headless) {
        arguments.insert(arguments.begin() + 1, "--headless=new");
    }
    // Chromium refuses its sandbox as root (CI, some containers).
    if (geteuid() == 0) {
        arguments.push_back("--no-sandbox");
    }
    if (launch.proxy) {
        arguments.push_back("--proxy-server=" + *launch.proxy);
        // Chromium sends this machine's addresses direct whatever the proxy;
        // the route is the same for every address, as the plain client's is.
        arguments.push_back("--proxy-bypass-list=<-loopback>");
    }
    arguments.push_back(launch.startPage);
    return arguments;
}

std::unique_ptr<ChromiumProcess> ChromiumProcess::Start(const std::filesystem::path& executable,
                                                        const std::vector<std::string>& arguments,
                                                        std::string* problem) {
    const auto fail = [problem](const std::string& why, int error) {
        if (problem != nullptr) {
            *problem = why + ": " + std::strerror(error);
        }
        return nullptr;
    };
    std::unique_ptr<ChromiumProcess> process(new ChromiumProcess());
    int commands[2] = {-1, -1};
    int replies[2] = {-1, -1};
    if (pipe2(commands, O_CLOEXEC) != 0) {
        return fail("cannot make a pipe", errno);
    }
    if (pipe2(replies, O_CLOEXEC) != 0) {
        const int error = errno;
        close(commands[0]);
        close(commands[1]);
        return fail("cannot make a pipe", error);
    }
    int browserReads = HighCopy(commands[0]);
    process->commandFd_ = HighCopy(commands[1]);
    process->replyFd_ = HighCopy(replies[0]);
    int browserWrites = HighCopy(replies[1]);
    process->wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    const auto closeBrowserEnds = [&] {
        CloseFd(browserReads);
        CloseFd(browserWrites);
    };
    if (browserReads < 0 || browserWrites < 0 || process->commandFd_ < 0 || process->replyFd_ < 0 ||
        process->wakeFd_ < 0) {
        const int error = errno;
        closeBrowserEnds();
        return fail("cannot make a pipe", error);
    }
    fcntl(process->replyFd_, F_SETFL, fcntl(process->replyFd_, F_GETFL) | O_NONBLOCK);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_adddup2(&actions, browserReads, kBrowserReadsFd);
    posix_spawn_file_actions_adddup2(&actions, browserWrites, kBrowserWritesFd);
    // Its chatter is not the seller's to read; nothing else of ours is its to keep.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, kBrowserWritesFd + 1);
    // A group of its own, so ending it reaches the helpers it started too;
    // signals as a fresh program has them.
    sigset_t none;
    sigset_t defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (const int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGCHLD, SIGQUIT}) {
        sigaddset(&defaults, signal);
    }
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> argv = arguments;
    argv.insert(argv.begin(), executable.string());
    std::vector<char*> pointers;
    pointers.reserve(argv.size() + 1);
    for (std::string& argument : argv) {
        pointers.push_back(argument.data());
    }
    pointers.push_back(nullptr);
    pid_t pid = -1;
    const int spawned =
        posix_spawn(&pid, executable.c_str(), &actions, &attributes, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    closeBrowserEnds();
    if (spawned != 0) {
        return fail("cannot start " + executable.string(), spawned);
    }
    process->pid_ = pid;
    return process;
}

ChromiumProcess::~ChromiumProcess() {
    End(std::chrono::seconds(3));
    CloseFd(wakeFd_);
}

void ChromiumProcess::CloseFds() {
    CloseFd(commandFd_);
    CloseFd(replyFd_);
}

bool ChromiumProcess::Send(std::string_view message) {
    if (commandFd_ < 0) {
        return false;
    }
    // A browser gone away must not end this program with SIGPIPE: the signal
    // is held back on this thread while writing, and one it raised is taken.
    sigset_t pipeSignal;
    sigset_t previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    std::string framed(message);
    framed += '\0';
    std::size_t written = 0;
    bool broken = false;
    while (written < framed.size()) {
        const ssize_t n = write(commandFd_, framed.data() + written, framed.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            broken = true;
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    if (broken && errno == EPIPE) {
        const timespec now{0, 0};
        sigtimedwait(&pipeSignal, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return !broken;
}

ChromiumProcess::Wait ChromiumProcess::Next(std::string& message, Clock::time_point until) {
    while (true) {
        if (const std::size_t end = pending_.find('\0'); end != std::string::npos) {
            message.assign(pending_, 0, end);
            pending_.erase(0, end + 1);
            return Wait::Message;
        }
        if (replyClosed_ || replyFd_ < 0) {
            return Wait::Closed;
        }
        pollfd fds[2] = {{replyFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        const int ready = poll(fds, 2, MillisecondsUntil(until));
        if (ready < 0 && errno != EINTR) {
            replyClosed_ = true;
            continue;
        }
        if (fds[1].revents & POLLIN) {
            std::uint64_t count = 0;
            while (read(wakeFd_, &count, sizeof count) > 0) {
            }
            return Wait::Woken;
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            char chunk[65536];
            while (true) {
                const ssize_t n = read(replyFd_, chunk, sizeof chunk);
                if (n > 0) {
                    pending_.append(chunk, static_cast<std::size_t>(n));
                    if (pending_.size() > kMaxMessageBytes &&
                        pending_.find('\0') == std::string::npos) {
                        replyClosed_ = true;
                        break;
                    }
                    continue;
                }
                if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                    replyClosed_ = true;
                }
                if (n < 0 && errno == EINTR) {
                    continue;
                }
                break;
            }
            continue;
        }
        if (ready <= 0 && Clock::now() >= until) {
            return Wait::Timeout;
        }
    }
}

void ChromiumProcess::Wake() const {
    const std::uint64_t one = 1;
    // Never blocks: a full counter already wakes the reader.
    [[maybe_unused]] const ssize_t n = write(wakeFd_, &one, sizeof one);
}

bool ChromiumProcess::Exited() const {
    if (reaped_) {
        return true;
    }
    siginfo_t info{};
    // Looked at, not reaped: the pid stays ours, so its group cannot be
    // anybody else's when the rest of it is killed.
    if (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
        // Not our child any more (SIGCHLD ignored reaps it at once).
        return errno == ECHILD;
    }
    return info.si_pid == pid_;
}

bool ChromiumProcess::WaitForExit(std::chrono::milliseconds within) const {
    const auto until = Clock::now() + within;
    while (!Exited()) {
        if (Clock::now() >= until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

void ChromiumProcess::End(std::chrono::milliseconds grace) {
    if (pid_ < 0 || reaped_) {
        CloseFds();
        return;
    }
    if (!Exited()) {
        Send(R"({"id":0,"method":"Browser.close","params":{}})");
        if (!WaitForExit(grace)) {
            kill(-pid_, SIGTERM);
            if (!WaitForExit(std::chrono::seconds(1))) {
                kill(-pid_, SIGKILL);
            }
        }
    }
    // Helpers outliving the browser (a crash handler) go with it, and are
    // waited for: nothing of the browser may outlive its owner.
    kill(-pid_, SIGKILL);
    const auto until = Clock::now() + std::chrono::seconds(2);
    while (GroupHasLiveProcess(pid_) && Clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    CloseFds();
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
}

DevToolsClient::Outcome DevToolsClient::ReadOne(long long id, web::Json* answer,
                                                Clock::time_point until,
                                                const std::function<bool()>& stopped) {
    std::string text;
    switch (process_.Next(text, until)) {
        case ChromiumProcess::Wait::Timeout:
            return Outcome::Timeout;
        case ChromiumProcess::Wait::Woken:
            return stopped && stopped() ? Outcome::Stopped : Outcome::Ok;
        case ChromiumProcess::Wait::Closed:
            return Outcome::Closed;
        case ChromiumProcess::Wait::Message:
            break;
    }
    std::optional<web::Json> message = web::Json::Parse(text);
    if (!message || !message->IsObject()) {
        // One unreadable message is skipped; the browser's next ones still count.
        return Outcome::Ok;
    }
    if (message->Has("method")) {
        messages_.push_back(std::move(*message));
        return Outcome::Ok;
    }
    const auto answered = static_cast<long long>((*message)["id"].Number(-1));
    if (answer != nullptr && answered == id) {
        *answer = std::move(*message);
    } else if (awaited_.erase(answered) > 0) {
        messages_.push_back(std::move(*message));
    }
    // Answers to commands nobody waits for are dropped.
    return Outcome::Ok;
}

long long DevToolsClient::Post(std::string_view method, web::Json params, std::string_view session,
                               bool awaited) {
    const long long id = nextId_++;
    web::Json::Object command{{"id", id}, {"method", method}, {"params", std::move(params)}};
    if (!session.empty()) {
        command.push_back({"sessionId", session});
    }
    if (!process_.Send(web::Json(std::move(command)).Dump())) {
        return -1;
    }
    if (awaited) {
        awaited_.insert(id);
    }
    return id;
}

void DevToolsClient::Forget() {
    messages_.clear();
    awaited_.clear();
}

DevToolsClient::Reply DevToolsClient::Call(std::string_view method, web::Json params,
                                           std::string_view session, Clock::time_point until,
                                           const std::function<bool()>& stopped) {
    Reply reply;
    const long long id = nextId_;
    if (stopped && stopped()) {
        reply.outcome = Outcome::Stopped;
        return reply;
    }
    if (Post(method, std::move(params), session) < 0) {
        reply.outcome = Outcome::Closed;
        return reply;
    }
    web::Json answer;
    while (answer.IsNull()) {
        const Outcome outcome = ReadOne(id, &answer, until, stopped);
        if (outcome != Outcome::Ok) {
            reply.outcome = outcome;
            return reply;
        }
        if (stopped && stopped()) {
            reply.outcome = Outcome::Stopped;
            return reply;
        }
    }
    if (answer.Has("error")) {
        reply.outcome = Outcome::Error;
        reply.error = answer["error"]["message"].String();
        return reply;
    }
    reply.outcome = Outcome::Ok;
    reply.result = answer["result"];
    return reply;
}

DevToolsClient::Reply DevToolsClient::NextMessage(Clock::time_point until,
                                                  const std::function<bool()>& stopped) {
    Reply reply;
    while (messages_.empty()) {
        if (stopped && stopped()) {
            reply.outcome = Outcome::Stopped;
            return reply;
        }
        const Outcome outcome = ReadOne(-1, nullptr, until, stopped);
        if (outcome != Outcome::Ok) {
            reply.outcome = outcome;
            return reply;
        }
    }
    reply.outcome = Outcome::Ok;
    reply.result = std::move(messages_.front());
    messages_.pop_front();
    return reply;
}

std::optional<std::string> ProfileHolder(const std::filesystem::path& profileFolder) {
    std::error_code error;
    const std::filesystem::path lock =
        std::filesystem::read_symlink(profileFolder / "SingletonLock", error);
    if (error) {
        return std::nullopt;
    }
    const std::string holder = lock.string();
    const std::size_t dash = holder.rfind('-');
    if (dash == std::string::npos) {
        return holder;
    }
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    if (holder.compare(0, dash, host) != 0) {
        // Another machine's browser (a shared home folder): it cannot be asked.
        return holder;
    }
    const long pid = std::strtol(holder.c_str() + dash + 1, nullptr, 10);
    if (pid <= 0 || (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)) {
        // Left by a browser that is gone: Chromium takes such a lock over.
        return std::nullopt;
    }
    // A browser that ended but was not reaped yet (its parent, the launcher
    // script, went first) is a zombie: it holds nothing either.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    const std::string line((std::istreambuf_iterator<char>(stat)), {});
    const std::size_t close = line.rfind(')');
    if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z') {
        return std::nullopt;
    }
    return holder;
}

}  // namespace velmora::browser
