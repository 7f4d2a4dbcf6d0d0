#include "tests/cli/check_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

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
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        for (const char* name : {"https_proxy", "HTTPS_PROXY", "HTTP_PROXY", "all_proxy",
                                 "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
            unsetenv(name);
        }
        setenv("http_proxy", proxy.c_str(), 1);
        // No folder can be made under /dev/null, not even by root.
        setenv("VELMORA_STORE", "/dev/null/velmora-test/checks.sqlite3", 1);
        // Nor a jar: no sign-in of the user's own goes out with a test's requests.
        setenv("VELMORA_COOKIE_JAR", "/dev/null/velmora-test/cookies.txt", 1);
        for (const auto& [name, value] : environment) {
            setenv(name.c_str(), value.c_str(), 1);
        }
        execv(argv[0], argv.data());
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
