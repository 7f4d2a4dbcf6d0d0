/*
 * Reads regular files with a size bound and replaces files whole. ReadRegularFile opens the path
 * without blocking, checks the kind and size on the open descriptor, then hands it to
 * ReadOpenFile, which reads in chunks and checks the bound again. WriteFileAtomically first
 * resolves the target with ResolveTarget, makes any missing folders and picks the new file's mode.
 * It then creates a temporary file beside the target, gives it that mode, writes, syncs and closes
 * it, renames it over the target and syncs the folder. The allowStep option can make any of these
 * steps fail for a test.
 */
#include "web/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

namespace velmora::web {
namespace {

// Copied into a string at once, since a later strerror call may reuse its text.
std::string SystemError(int error) {
    return std::strerror(error);
}

FileRead ReadFailed(ReadProblem problem, std::string reason) {
    FileRead read;
    read.problem = problem;
    read.reason = std::move(reason);
    return read;
}

// written names the target, so a caller can say which file stayed as it was; it stays empty for
// failures before the target is known.
FileWrite WriteFailed(std::string reason, std::filesystem::path target = {}) {
    FileWrite write;
    write.reason = std::move(reason);
    write.written = std::move(target);
    return write;
}

std::string TooLargeReason(std::size_t maxBytes) {
    return "it is larger than " + std::to_string(maxBytes) + " bytes";
}

// Loops because write may take fewer bytes than asked; EINTR is retried, and any other error
// returns false with errno as write left it, which callers report.
bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// The process's umask as the kernel reports it, read without setting it:
// umask() can only be read by changing it, which races with every other
// thread creating a file. Linux has shown it in /proc since 4.7.
std::optional<mode_t> CurrentUmask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) {
            try {
                // The field is octal: "Umask:\t0022" leaves "\t0022", which stoul skips the tab of
                // and reads as 022 (18); a value that does not parse gives nothing.
                return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
            } catch (const std::exception&) {
                return std::nullopt;
            }
        }
    }
    // No Umask line, or no readable /proc, gives nothing; the caller then applies no mask.
    return std::nullopt;
}

// Makes each missing folder of `folder` with `mode`.
bool MakeFolders(const std::filesystem::path& folder, mode_t mode, std::string& reason) {
    // Builds the path one part at a time, so /a/b/c tries /a, /a/b, then /a/b/c; EEXIST lets
    // existing parts pass, and mkdir reduces the mode by the umask.
    std::filesystem::path prefix;
    for (const auto& part : folder) {
        prefix /= part;
        if (::mkdir(prefix.c_str(), mode) != 0 && errno != EEXIST) {
            reason = "cannot make the folder " + prefix.string() + ": " + SystemError(errno);
            return false;
        }
    }
    return true;
}

// Where the bytes go: the path itself, or the file its link names.
struct Target {
    std::filesystem::path path;
    std::optional<struct stat> existing;  // absent when there is no file yet
};

std::optional<Target> ResolveTarget(const std::filesystem::path& path, bool followLinks,
                                    std::string& reason) {
    // lstat sees the link itself rather than what it names; a path that does not exist is a target
    // with no existing file.
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0) {
        if (errno == ENOENT) {
            return Target{path, std::nullopt};
        }
        reason = SystemError(errno);
        return std::nullopt;
    }
    if (!S_ISLNK(link.st_mode)) {
        if (!S_ISREG(link.st_mode)) {
            reason = NotAFileReason(link.st_mode);
            return std::nullopt;
        }
        return Target{path, link};
    }
    if (!followLinks) {
        reason = "it is a symbolic link";
        return std::nullopt;
    }
    struct stat named {};
    if (::stat(path.c_str(), &named) != 0) {
        reason = errno == ENOENT  ? "it is a symbolic link to nothing"
                 : errno == ELOOP ? "it is a symbolic link that loops"
                                  : SystemError(errno);
        return std::nullopt;
    }
    if (!S_ISREG(named.st_mode)) {
        reason = "it is a symbolic link to something that is no file (" +
                 NotAFileReason(named.st_mode) + ")";
        return std::nullopt;
    }
    std::error_code error;
    // The link is resolved to the real file's path so the temporary file is made in that file's
    // folder and the rename replaces it rather than the link; existing keeps the named file's stat
    // for its mode and owner.
    std::filesystem::path resolved = std::filesystem::canonical(path, error);
    if (error) {
        reason = error.message();
        return std::nullopt;
    }
    return Target{std::move(resolved), named};
}

}  // namespace

FileDescriptor::~FileDescriptor() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

int FileDescriptor::Close() {
    // fd_ becomes -1 even when close fails, so the destructor does not close it again.
    const int result = ::close(fd_);
    fd_ = -1;
    return result;
}

std::string NotAFileReason(mode_t mode) {
    if (S_ISREG(mode)) {
        return {};
    }
    if (S_ISDIR(mode)) {
        return "it is a folder";
    }
    if (S_ISFIFO(mode)) {
        return "it is a pipe, not a file";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "it is a device, not a file";
    }
    if (S_ISSOCK(mode)) {
        return "it is a socket, not a file";
    }
    if (S_ISLNK(mode)) {
        return "it is a symbolic link";
    }
    return "it is not a regular file";
}

FileRead ReadRegularFile(const std::filesystem::path& path, std::size_t maxBytes) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) {
        const int error = errno;
        // ENOTDIR, where a folder on the way is a file, counts as missing just as ENOENT does.
        return ReadFailed(
            error == ENOENT || error == ENOTDIR ? ReadProblem::Missing : ReadProblem::Unreadable,
            SystemError(error));
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) {
        return ReadFailed(ReadProblem::Unreadable, SystemError(errno));
    }
    // Checked on the open descriptor rather than the path, so what is read is what was checked.
    if (!S_ISREG(status.st_mode)) {
        return ReadFailed(ReadProblem::NotAFile, NotAFileReason(status.st_mode));
    }
    // st_size is only the size at this moment, so ReadOpenFile checks the bound again as the bytes
    // come in.
    if (static_cast<std::size_t>(status.st_size) > maxBytes) {
        return ReadFailed(ReadProblem::TooLarge, TooLargeReason(maxBytes));
    }
    return ReadOpenFile(fd.get(), maxBytes);
}

FileRead ReadOpenFile(int fd, std::size_t maxBytes) {
    FileRead read;
    // 64 KiB per read, so bytes can pass maxBytes by at most one chunk before the check below
    // stops it.
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return ReadFailed(ReadProblem::Unreadable, SystemError(errno));
        }
        if (got == 0) {
            // End of file: read holds every byte, with problem None.
            return read;
        }
        read.bytes.append(buffer, static_cast<std::size_t>(got));
        // The file may grow while it is read.
        if (read.bytes.size() > maxBytes) {
            return ReadFailed(ReadProblem::TooLarge, TooLargeReason(maxBytes));
        }
    }
}

FileWrite WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                              const AtomicWriteOptions& options) {
    const auto allowed = [&](WriteStep step) {
        // With no allowStep set, every step is allowed.
        return !options.allowStep || options.allowStep(step);
    };
    if (path.empty() || !path.has_filename()) {
        return WriteFailed("no file is named");
    }
    std::string reason;
    const std::optional<Target> target = ResolveTarget(path, options.followLinks, reason);
    if (!target) {
        return WriteFailed(path.string() + ": " + reason);
    }
    const std::filesystem::path folder =
        target->path.has_parent_path() ? target->path.parent_path() : std::filesystem::path(".");
    // Folders are made only when no file exists, since an existing file shows its folder is
    // already there.
    if (!target->existing && options.folderMode != 0 &&
        !MakeFolders(folder, options.folderMode, reason)) {
        return WriteFailed(reason, target->path);
    }

    // forcedMode wins, then the existing file's bits (07777 keeps setuid, setgid and sticky), else
    // newFileMode less the umask: 0644 with umask 027 gives 0640. The umask is applied by hand
    // because fchmod, unlike open, ignores it.
    mode_t mode = 0;
    if (options.forcedMode) {
        mode = *options.forcedMode;
    } else if (target->existing) {
        mode = target->existing->st_mode & 07777;
    } else {
        mode = options.newFileMode & ~CurrentUmask().value_or(0);
    }

    // A hidden name such as .cookies.txt.XXXXXX; mkostemp replaces the six X's in place, which is
    // why the string is a mutable copy.
    std::string temporary =
        (folder / ("." + target->path.filename().string() + ".XXXXXX")).string();
    // mkostemp makes the file 0600, whatever the umask: nothing is readable by
    // others before its mode is set.
    FileDescriptor fd(allowed(WriteStep::Create) ? ::mkostemp(temporary.data(), O_CLOEXEC) : -1);
    if (fd.get() < 0) {
        // When the seam refused Create, no call set errno, so EACCES is reported.
        const int error = allowed(WriteStep::Create) ? errno : EACCES;
        return WriteFailed("cannot create a file in " + folder.string() + ": " + SystemError(error),
                           target->path);
    }
    // fail removes the temporary file by name; an open descriptor is still closed by fd's
    // destructor on return.
    const auto fail = [&](std::string what, int error) {
        ::unlink(temporary.c_str());
        return WriteFailed(what + ": " + SystemError(error), target->path);
    };
    // Replacing someone else's file as root keeps it theirs.
    if (target->existing && ::geteuid() == 0) {
        if (::fchown(fd.get(), target->existing->st_uid, target->existing->st_gid) != 0) {
            return fail("cannot give the new file the owner of " + target->path.string(), errno);
        }
    }
    if (::fchmod(fd.get(), mode) != 0) {
        return fail("cannot set the mode of " + temporary, errno);
    }
    if (!allowed(WriteStep::Write)) {
        // A refused Write still writes half the bytes, so a test sees a partly written temporary
        // file removed and the target unchanged.
        WriteAll(fd.get(), bytes.substr(0, bytes.size() / 2));
        return fail("cannot write " + temporary, ENOSPC);
    }
    if (!WriteAll(fd.get(), bytes)) {
        return fail("cannot write " + temporary, errno);
    }
    if (!allowed(WriteStep::Sync)) {
        return fail("cannot write " + temporary, EIO);
    }
    // Close is checked as well, since a delayed write error can show only there; after it, fd owns
    // no descriptor.
    if (::fsync(fd.get()) != 0 || fd.Close() != 0) {
        return fail("cannot write " + temporary, errno);
    }
    if (!allowed(WriteStep::Rename)) {
        return fail("cannot replace " + target->path.string(), EACCES);
    }
    // rename replaces the target in one step because the temporary file is in the same folder, so
    // a reader sees the old file or the new one.
    if (::rename(temporary.c_str(), target->path.c_str()) != 0) {
        return fail("cannot replace " + target->path.string(), errno);
    }
    // The rename reaches the disk with its folder; the file is already whole,
    // so a failure here loses nothing anyone could act on.
    if (FileDescriptor folderFd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        folderFd.get() >= 0) {
        ::fsync(folderFd.get());
    }
    FileWrite write;
    write.ok = true;
    write.written = target->path;
    return write;
}

}  // namespace velmora::web
