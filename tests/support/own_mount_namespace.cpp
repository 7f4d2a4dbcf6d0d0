/*
 * Runs test code in a forked child that first gives itself a private mount namespace: directly
 * when running as root, otherwise by creating a user namespace that maps the caller to root. The
 * child sends one report through a pipe, tagged S when no namespace could be had, or R followed by
 * the body's text or exception message. The parent reads to end of file, reaps the child and sorts
 * the report into NamespaceRun. BindMount is called inside the body, where its mounts end with the
 * child.
 */
#include "tests/support/own_mount_namespace.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <string_view>
#include <utility>

namespace velmora::testing {
namespace {

// Reads errno at the moment of the call, so it must come right after the failing call, before
// anything else can change errno.
std::string SystemError(std::string_view what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// Loops over short writes and retries calls interrupted by a signal; any other error, or a write
// of zero bytes, gives false.
bool WriteWhole(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool WriteFile(const char* path, std::string_view text) {
    // Opens without O_CREAT, so only an existing file, such as the /proc entries below, can be
    // written.
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool written = WriteWhole(fd, text);
    close(fd);
    return written;
}

// In the child: a mount namespace of its own whose mounts reach nobody else;
// the reason when there is none.
std::string EnterOwnMountNamespace() {
    if (geteuid() == 0) {
        if (unshare(CLONE_NEWNS) != 0) {
            return SystemError("unshare(CLONE_NEWNS) as root");
        }
    } else {
        // Without root, a user namespace in which this user is root may
        // hold a mount namespace of its own.
        const uid_t uid = geteuid();
        const gid_t gid = getegid();
        // The ids were read before this call, because inside the new user namespace the process
        // has no mapped id until uid_map is written.
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
            return SystemError("not root, and unshare(CLONE_NEWUSER | CLONE_NEWNS)");
        }
        // The order is required for an unprivileged caller: setgroups must be denied before
        // gid_map is written. Each map gives the single outer id the id 0 inside, as in 0 1000 1
        // for user 1000.
        if (!WriteFile("/proc/self/setgroups", "deny") ||
            !WriteFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !WriteFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
            return SystemError("mapping the user into its own namespace");
        }
    }
    // Marks every mount under / private, recursively, so mounts made later in this namespace do
    // not propagate to the parent's namespace through shared mounts.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return SystemError("making the mounts private");
    }
    return {};
}

}  // namespace

NamespaceRun InOwnMountNamespace(const std::function<std::string()>& body) {
    NamespaceRun run;
    int pipeFds[2];
    // O_CLOEXEC keeps the pipe ends out of any program the body may exec.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) {
        run.skipped = SystemError("pipe");
        return run;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        run.skipped = SystemError("fork");
        close(pipeFds[0]);
        close(pipeFds[1]);
        return run;
    }
    if (pid == 0) {
        // The child closes its read end and reports only through the pipe; the report's first byte
        // tells the parent how to read the rest.
        close(pipeFds[0]);
        const std::string why = EnterOwnMountNamespace();
        std::string report;
        if (!why.empty()) {
            report = "S" + why;
        } else {
            try {
                report = "R" + body();
            } catch (const std::exception& error) {
                report = std::string("Rthrew: ") + error.what();
            }
        }
        // _exit skips atexit handlers, static destructors and stdio flushing, which would
        // otherwise run the test process's state, copied by fork, a second time in the child.
        _exit(WriteWhole(pipeFds[1], report) ? 0 : 1);
    }
    // The parent closes its write end before reading; otherwise its own copy would keep the pipe
    // open and read would never see end of file.
    close(pipeFds[1]);
    std::string report;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        report.append(buffer, static_cast<std::size_t>(n));
    }
    close(pipeFds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // An empty report means the child ended before writing, for example when killed by a signal,
    // so the raw wait status is given instead.
    if (report.empty()) {
        run.output = "the child ended without a report (status " + std::to_string(status) + ")";
    } else if (report[0] == 'S') {
        run.skipped = report.substr(1);
    } else {
        run.output = report.substr(1);
    }
    return run;
}

std::string BindMount(const std::filesystem::path& source, const std::filesystem::path& target,
                      bool readOnly) {
    // A new bind mount ignores MS_RDONLY, so making it read-only takes the second remount below.
    if (mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        return SystemError("bind mount of " + source.string());
    }
    if (!readOnly) {
        return {};
    }
    // The flags the mount has already are kept: inside a user namespace
    // clearing them (nosuid, nodev, ...) is refused.
    struct statvfs info {};
    if (statvfs(target.c_str(), &info) != 0) {
        return SystemError("reading the flags of " + target.string());
    }
    unsigned long flags = MS_REMOUNT | MS_BIND | MS_RDONLY;
    // Each flag the target already shows is carried into the remount. For a target on a
    // nosuid,nodev mount, the flags become remount, bind, read-only, nosuid and nodev.
    for (const auto& [has, keep] : {std::pair{ST_NOSUID, MS_NOSUID},
                                    {ST_NODEV, MS_NODEV},
                                    {ST_NOEXEC, MS_NOEXEC},
                                    {ST_NOATIME, MS_NOATIME},
                                    {ST_NODIRATIME, MS_NODIRATIME},
                                    {ST_RELATIME, MS_RELATIME}}) {
        if ((info.f_flag & has) != 0) {
            flags |= keep;
        }
    }
    if (mount(nullptr, target.c_str(), nullptr, flags, nullptr) != 0) {
        return SystemError("making " + target.string() + " read-only");
    }
    return {};
}

}  // namespace velmora::testing
