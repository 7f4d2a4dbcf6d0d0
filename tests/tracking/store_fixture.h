// Shared pieces of the check store tests: a scratch folder, records to store,
// file bytes, a raw SQLite connection, a writer process and a way to make
// file permissions count for a test run as root.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tracking/check_record.h"

namespace velmora::tracking::testing {

// A fresh folder under the system's temporary folder, removed afterwards.
class ScratchFolder {
  public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

// A found keyword check with the given texts.
CheckRecord FoundRecord(int64_t utcSeconds, int64_t overallRank, std::string keyword = "手机壳",
                        std::string title = "磁吸手机壳 透明");

// A record of `outcome` at `utcSeconds` for the same request as FoundRecord.
CheckRecord RecordOf(ranking::Outcome outcome, int64_t utcSeconds, int64_t overallRank = 0,
                     int pageProducts = 60);

std::string FileBytes(const std::filesystem::path& path);
// Creates the file's folder when it is missing.
void WriteBytes(const std::filesystem::path& path, std::string_view bytes);
// The names in `folder`, sorted.
std::vector<std::string> FolderEntries(const std::filesystem::path& folder);

// Runs SQL on the store file directly, as another program would; false on error.
bool RunSql(const std::filesystem::path& store, const std::string& sql);

// The store writer helper as a child process, its standard input and output piped.
class WriterProcess {
  public:
    explicit WriterProcess(const std::vector<std::string>& arguments);
    ~WriterProcess();
    WriterProcess(const WriterProcess&) = delete;
    WriterProcess& operator=(const WriterProcess&) = delete;

    // The next line it printed, without the line feed; nullopt at its end.
    std::optional<std::string> ReadLine();
    void CloseInput();
    void Kill();
    // Whether it is still running; reaps it when it has ended.
    bool Running();
    // The exit status, or 128 + the signal that ended it.
    int Wait();

  private:
    pid_t pid_ = -1;
    std::optional<int> status_;
    int input_ = -1;
    int output_ = -1;
    std::string buffer_;
};

// While it lives, the calling thread obeys file permissions even as root
// (the capability to override them is dropped from the thread's effective
// set and restored afterwards). `effective()` says whether permissions now count.
class PermissionsObeyed {
  public:
    PermissionsObeyed();
    ~PermissionsObeyed();
    PermissionsObeyed(const PermissionsObeyed&) = delete;
    PermissionsObeyed& operator=(const PermissionsObeyed&) = delete;

    // Whether `path` really refuses writing now.
    static bool Unwritable(const std::filesystem::path& path);

  private:
    bool dropped_ = false;
};

}  // namespace velmora::tracking::testing
