#include "cli/read_command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "cli/check_command.h"
#include "web/regex_object.h"
#include "web/text.h"

namespace velmora::cli {
namespace {

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }

  private:
    int fd_;
};

// Why a file that is not a regular one is no saved page.
std::string NotAFile(mode_t mode) {
    if (S_ISDIR(mode)) {
        return "it is a folder";
    }
    if (S_ISFIFO(mode)) {
        return "it is a pipe, not a saved page";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "it is a device, not a saved page";
    }
    if (S_ISSOCK(mode)) {
        return "it is a socket, not a saved page";
    }
    return "it is not a regular file";
}

// The file's bytes, or why they could not be had. Opened without blocking,
// so that a pipe without a writer or a terminal is refused at once rather
// than waited on; only a regular file is read.
std::optional<std::string> FileBytes(const std::string& name, std::string& why) {
    const FileDescriptor file(::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0) {
        why = std::strerror(errno);
        return std::nullopt;
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) {
        why = std::strerror(errno);
        return std::nullopt;
    }
    if (!S_ISREG(status.st_mode)) {
        why = NotAFile(status.st_mode);
        return std::nullopt;
    }
    if (static_cast<std::size_t>(status.st_size) > kMaxSavedPageBytes) {
        why = "larger than a result page can be";
        return std::nullopt;
    }
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            why = std::strerror(errno);
            return std::nullopt;
        }
        if (n == 0) {
            return bytes;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
        // The file may grow while it is read.
        if (bytes.size() > kMaxSavedPageBytes) {
            why = "larger than a result page can be";
            return std::nullopt;
        }
    }
}

}  // namespace

std::string RenderSavedPage(const ranking::SavedPageReading& reading) {
    std::string text = "kind: " + std::string(ranking::PageKindName(reading.kind)) + "\n";
    text += "position\tsku\tad\ttitle\n";
    int position = 0;
    for (const ranking::MarkupProduct& product : reading.products) {
        text += product.side ? std::string("side") : web::NumberToText(++position);
        text += "\t" + TsvEscape(product.sku) + "\t" + (product.ad ? "yes" : "no") + "\t" +
                TsvEscape(product.title) + "\n";
    }
    return text;
}

int ReadSavedPages(const std::vector<std::string>& files, std::ostream& out, std::ostream& err) {
    int status = kExitFound;
    web::RegexObject re;
    for (const std::string& name : files) {
        std::string why;
        const auto bytes = FileBytes(name, why);
        if (!bytes) {
            err << "velmora-check: cannot read " << name << ": " << why << "\n";
            status = kExitFailed;
            continue;
        }
        // No page's text, in any encoding the marketplace uses, holds a NUL
        // byte; a program or an image does, and the product pattern may
        // still find something in it.
        const bool binary = bytes->find('\0') != std::string::npos;
        const ranking::SavedPageReading reading =
            binary ? ranking::SavedPageReading{ranking::PageKind::Unreadable,
                                               ranking::FailureReason::None,
                                               {}}
                   : ranking::ReadSavedPage(re, ranking::SavedPageText(*bytes));
        if (files.size() > 1) {
            out << "file: " << name << "\n";
        }
        out << RenderSavedPage(reading);
        if (binary) {
            err << "velmora-check: " << name << ": binary data, not a saved page\n";
        } else if (reading.reason != ranking::FailureReason::None) {
            err << "velmora-check: " << name << ": " << ranking::FailureReasonName(reading.reason)
                << "\n";
        }
    }
    out.flush();
    return status;
}

}  // namespace velmora::cli
