#include "tests/cli/check_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string_view>
#include <utility>

#include "cli/check_command.h"

namespace velmora::cli {

ProcessResult RunCheck(const std::vector<std::string>& arguments, const std::string& proxy,
                       const std::function<void(pid_t, const std::string&)>& onError,
                       const Environment& environment,
                       const std::function<void(pid_t, const std::string&)>& onOutput) {
    int out[2];
    int err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe";
        return {};
    }
    std::vector<char*> argv;
    std::string program = VELMORA_CHECK_PATH;
    argv.push_back(program.data());
    std::vector<std::string> copies = arguments;
    for (std::string& argument : copies) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    // The environment is made here, before the fork: the child of a process
    // with threads (the test's marketplace) may only call what allocates
    // nothing until it execs, or it can hang on a lock another thread held.
    Environment settings = {
        {"http_proxy", proxy},
        // No folder can be made under /dev/null, not even by root.
        {"VELMORA_STORE", "/dev/null/velmora-test/checks.sqlite3"},
        // Nor a jar: no sign-in of the user's own goes out with a test's requests.
        {"VELMORA_COOKIE_JAR", "/dev/null/velmora-test/cookies.txt"},
    };
    for (const auto& [name, value] : environment) {
        settings.emplace_back(name, value);
    }
    const auto named = [](std::string_view entry, std::string_view name) {
        return entry.size() > name.size() && entry.substr(0, name.size()) == name &&
               entry[name.size()] == '=';
    };
    std::vector<std::string> entries;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        const std::string_view entry = *variable;
        bool dropped = false;
        for (const char* name : {"https_proxy", "HTTPS_PROXY", "HTTP_PROXY", "all_proxy",
                                 "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
            dropped = dropped || named(entry, name);
        }
        for (const auto& [name, value] : settings) {
            dropped = dropped || named(entry, name);
        }
        if (!dropped) {
            entries.emplace_back(entry);
        }
    }
    // Later settings win over earlier ones of the same name, as setenv did.
    for (std::size_t i = 0; i < settings.size(); ++i) {
        bool later = false;
        for (std::size_t j = i + 1; j < settings.size(); ++j) {
            later = later || settings[j].first == settings[i].first;
        }
        if (!later) {
            entries.push_back(settings[i].first + "=" + settings[i].second);
        }
    }
    std::vector<char*> envp;
    for (std::string& entry : entries) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    ProcessResult result;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    while (open > 0) {
        // A generous watchdog: a check that hangs fails the test instead of the run.
        if (poll(fds, 2, 120'000) <= 0) {
            kill(pid, SIGKILL);
            ADD_FAILURE() << "velmora-check did not finish";
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
                continue;
            }
            (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
            if (i == 1 && onError) {
                onError(pid, result.err);
            }
            if (i == 0 && onOutput) {
                onOutput(pid, result.out);
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

std::function<void(pid_t, const std::string&)> CtrlCWhenErrorShows(std::string marker, bool& sent) {
    sent = false;
    return [marker = std::move(marker), &sent](pid_t pid, const std::string& err) {
        if (!sent && err.find(marker) != std::string::npos) {
            kill(pid, SIGINT);
            sent = true;
        }
    };
}

void ExpectInterruptedCleanly(const ProcessResult& run, bool sent) {
    ASSERT_TRUE(sent) << run.err;
    EXPECT_EQ(run.status, kExitInterrupted) << run.err;
    EXPECT_NE(run.err.find("interrupted"), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty()) << run.out;
}

}  // namespace velmora::cli
