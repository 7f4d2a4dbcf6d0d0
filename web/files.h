// Reading and replacing the files the program keeps or is pointed at, so that
// nothing that is not one of our files is changed, blocked on or read without
// bound: a pipe, a device, a folder or a socket where a file was expected is
// refused with its reason, a link to a file is followed, and a file is only
// ever replaced whole.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::web {

// Owns one open file descriptor.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor();
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    // Closes now, returning what close says: a delayed write error shows here.
    int Close();

  private:
    int fd_;
};

// Why what a stat found is no regular file ("it is a folder"); empty for a
// regular file.
std::string NotAFileReason(mode_t mode);

enum class ReadProblem { None, Missing, NotAFile, TooLarge, Unreadable };

struct FileRead {
    std::string bytes;
    ReadProblem problem = ReadProblem::None;
    std::string reason;  // as the system or the check put it; empty when read

    bool ok() const { return problem == ReadProblem::None; }
};

// The bytes of the regular file at `path` (a link to one is followed), at most
// `maxBytes`. Opened without blocking and checked on the open file, so a pipe
// without a writer, a terminal or a device is refused at once and /dev/zero is
// never read; a file past `maxBytes`, or one that grows past it while read,
// is TooLarge and none of it is returned.
FileRead ReadRegularFile(const std::filesystem::path& path, std::size_t maxBytes);

// The rest of an open regular file, at most `maxBytes`: for a reader that
// checked the open file itself (its owner, its kind) before reading it.
FileRead ReadOpenFile(int fd, std::size_t maxBytes);

// The steps of a replacement, for tests that make one fail.
enum class WriteStep { Create, Write, Sync, Rename };

struct AtomicWriteOptions {
    // The mode of a file that did not exist; an existing file keeps its own.
    mode_t newFileMode = 0644;
    // When set, the file gets this mode whether it existed or not (a file that
    // holds a sign-in must never stay readable by others).
    std::optional<mode_t> forcedMode;
    // Whether a symbolic link at the path is followed to the file it names, or
    // refused (for files whose reader refuses links too).
    bool followLinks = true;
    // Missing folders on the way are made, with this mode; 0: they must exist.
    mode_t folderMode = 0755;
    // Test seam: returns false to make that step fail as the system would.
    std::function<bool(WriteStep)> allowStep;
};

struct FileWrite {
    bool ok = false;
    std::string reason;  // empty on success
    // The file that was (or would have been) replaced: the link's target
    // where the path was a link.
    std::filesystem::path written;
};

// Replaces the file at `path` with `bytes` as a whole or not at all: the bytes
// go to a temporary file beside the target (beside the link's target for a
// link), synced, then renamed over it. Only an absent target or a regular
// file is replaced; a folder, device, pipe or socket is refused, as is a link
// that names nothing or loops. On failure the target is untouched and no
// temporary file is left. The process-wide umask is never changed.
FileWrite WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                              const AtomicWriteOptions& options = {});

}  // namespace velmora::web
