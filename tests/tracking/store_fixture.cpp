/*
 * Helpers behind the store tests. ScratchFolder makes a unique temporary folder and, when
 * destroyed, gives the owner full permissions throughout and removes it. FoundRecord and RecordOf
 * build check records whose page and position follow from the overall rank, while the byte, entry
 * and SQL helpers read, write, list and change files directly. WriterProcess forks and runs a
 * writer program with pipes on its standard input and output and reaps it. PermissionsObeyed drops
 * the capabilities that let a process ignore file permissions for as long as it lives, and raises
 * again those still permitted.
 */
#include "tests/tracking/store_fixture.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace velmora::tracking::testing {

namespace fs = std::filesystem;

// mkdtemp replaces the XXXXXX in place, so `pattern` becomes the name of the folder it made.
ScratchFolder::ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "velmora-store-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "mkdtemp: " << errno;
    }
    path_ = pattern;
}

// Every call uses the error_code overloads, so the destructor never throws, even on an entry it
// cannot change.
ScratchFolder::~ScratchFolder() {
    std::error_code error;
    // Read-only fixtures must become removable again.
    for (const auto& entry : fs::recursive_directory_iterator(path_, error)) {
        // Adding owner bits leaves the other bits alone but makes each entry removable and each
        // folder traversable.
        fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, error);
    }
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, error);
    fs::remove_all(path_, error);
}

// At 60 products per page, rank 64 gives page (63 / 60) + 1 = 2 and position 63 % 60 + 1 = 4, the
// same as the check row in the first-schema test.
CheckRecord FoundRecord(int64_t utcSeconds, int64_t overallRank, std::string keyword,
                        std::string title) {
    CheckRecord record;
    // An offset of eight hours in seconds, 28800.
    record.time = CheckTime{utcSeconds, 8 * 3600};
    record.frontEnd = FrontEnd::Tracked;
    record.request.source = ranking::RankSource::KeywordSearch;
    record.request.keyword = std::move(keyword);
    record.request.match = ranking::MatchKind::Sku;
    record.request.condition = "100012043978";
    record.request.mode = ranking::RankMode::Walk;
    record.request.pageCount = 5;
    record.outcome = ranking::Outcome::Found;
    record.pageProducts = 60;
    record.page = static_cast<int32_t>((overallRank - 1) / 60 + 1);
    record.pageText = std::to_string(record.page);
    record.position = static_cast<int>((overallRank - 1) % 60 + 1);
    record.overallRank = overallRank;
    // pagesRead equals page, as if every page up to the one where the product was found had been
    // read.
    record.pagesRead = record.page;
    record.title = std::move(title);
    record.link = "https://item.jd.com/100012043978.html";
    record.ad = false;
    record.kind = "products";
    return record;
}

// Starts from a found record, with the rank raised to at least 1 so page and position stay
// positive. For other outcomes it clears the fields only a found product has.
CheckRecord RecordOf(ranking::Outcome outcome, int64_t utcSeconds, int64_t overallRank,
                     int pageProducts) {
    CheckRecord record = FoundRecord(utcSeconds, overallRank > 0 ? overallRank : 1);
    record.outcome = outcome;
    record.pageProducts = pageProducts;
    if (outcome != ranking::Outcome::Found) {
        record.position = 0;
        record.overallRank = 0;
        record.title.clear();
        record.link.clear();
        record.ad.reset();
        // NotFound ends on page 5, the request's pageCount; every other non-found outcome ends on
        // page 2.
        record.page = outcome == ranking::Outcome::NotFound ? 5 : 2;
        record.pageText = std::to_string(record.page);
    }
    if (outcome == ranking::Outcome::Failed) {
        record.kind = "failed";
        record.reason = "timeout";
    }
    return record;
}

// Reads the whole file as binary. A file that cannot be opened gives an empty string, the same as
// an empty file.
std::string FileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Missing parent folders are created first, and an existing file is truncated before the write.
void WriteBytes(const fs::path& path, std::string_view bytes) {
    if (path.has_parent_path()) {
        fs::create_directories(path.parent_path());
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Sorted, so two listings of the same folder compare equal whatever order the directory returns.
std::vector<std::string> FolderEntries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// sqlite3_open creates the file when it is missing. Any failure is recorded as a test failure, and
// the handle is closed either way.
bool RunSql(const fs::path& store, const std::string& sql) {
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(store.c_str(), &db) == SQLITE_OK &&
              sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok) {
        ADD_FAILURE() << sqlite3_errmsg(db);
    }
    sqlite3_close(db);
    return ok;
}

// With O_CLOEXEC on both pipes, only the ends that dup2 places on standard input and output
// survive execv.
WriterProcess::WriterProcess(const std::vector<std::string>& arguments) {
    int in[2];
    int out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe";
        return;
    }
    // `copies` owns the argument strings and keeps them writable for argv's char pointers until
    // execv.
    std::vector<std::string> copies = arguments;
    copies.insert(copies.begin(), VELMORA_STORE_WRITER_PATH);
    std::vector<char*> argv;
    for (std::string& argument : copies) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        execv(argv[0], argv.data());
        // If execv fails, the child exits with 127 and does not return into the test's code.
        _exit(127);
    }
    // The parent closes the child's ends, so reading output sees end-of-file once the child has
    // exited.
    close(in[0]);
    close(out[1]);
    input_ = in[1];
    output_ = out[0];
}

WriterProcess::~WriterProcess() {
    if (pid_ > 0) {
        Kill();
        Wait();
    }
    CloseInput();
    if (output_ >= 0) {
        close(output_);
    }
}

// Returns one line at a time without its newline, buffering the rest. It gives nullopt on
// end-of-file or on a read error other than EINTR, and leaves any unfinished last line in the
// buffer.
std::optional<std::string> WriterProcess::ReadLine() {
    for (;;) {
        if (const auto end = buffer_.find('\n'); end != std::string::npos) {
            std::string line = buffer_.substr(0, end);
            buffer_.erase(0, end + 1);
            return line;
        }
        char chunk[4096];
        const ssize_t got = read(output_, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return std::nullopt;
        }
        buffer_.append(chunk, static_cast<std::size_t>(got));
    }
}

void WriterProcess::CloseInput() {
    if (input_ >= 0) {
        close(input_);
        input_ = -1;
    }
}

void WriterProcess::Kill() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
    }
}

// A check that does not block. Once the child has ended, it stores the status and clears pid_, so
// Wait returns the stored value.
bool WriterProcess::Running() {
    if (pid_ <= 0) {
        return false;
    }
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) {
        return true;
    }
    pid_ = -1;
    // A death by signal maps to 128 plus the signal number; SIGKILL, signal 9, gives 137.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return false;
}

int WriterProcess::Wait() {
    if (pid_ <= 0) {
        return status_.value_or(-1);
    }
    int status = 0;
    // Retries while the wait is interrupted by a signal.
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return *status_;
}

namespace {

// The capabilities that bypass file read, write and search checks and checks on a file's owner.
constexpr unsigned kOverrides[] = {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER};

// The version-3 header goes with two 32-bit data words, and pid 0 means this process.
bool Capabilities(__user_cap_data_struct (&data)[2], bool set) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return syscall(set ? SYS_capset : SYS_capget, &header, data) == 0;
}

}  // namespace

PermissionsObeyed::PermissionsObeyed() {
    __user_cap_data_struct data[2]{};
    if (!Capabilities(data, false)) {
        return;
    }
    for (const unsigned cap : kOverrides) {
        // Capability n sits in word n / 32 at bit n % 32; capability 33 would be word 1, bit 1.
        data[cap / 32].effective &= ~(1u << (cap % 32));
    }
    // Only the effective set is cleared. The permitted set stays, so the destructor can raise the
    // capabilities again.
    dropped_ = Capabilities(data, true);
}

PermissionsObeyed::~PermissionsObeyed() {
    if (!dropped_) {
        return;
    }
    __user_cap_data_struct data[2]{};
    if (Capabilities(data, false)) {
        for (const unsigned cap : kOverrides) {
            // Only capabilities still in the permitted set are raised again.
            if (data[cap / 32].permitted & (1u << (cap % 32))) {
                data[cap / 32].effective |= 1u << (cap % 32);
            }
        }
        Capabilities(data, true);
    }
}

// Any of EACCES, EROFS or EPERM counts as unwritable; any other failure to open returns false.
bool PermissionsObeyed::Unwritable(const fs::path& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd >= 0) {
        close(fd);
        return false;
    }
    return errno == EACCES || errno == EROFS || errno == EPERM;
}

}  // namespace velmora::tracking::testing
