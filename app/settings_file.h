// The settings file in the user's documents folder: it keeps some edit boxes
// of the main window from one run to the next.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "app/atomic_file.h"
#include "ui/controls.h"

namespace velmora::app {

inline constexpr std::string_view kSettingsFileName = "Tarnevo.ini";
inline constexpr std::string_view kSettingsSection = "编辑框";

// True for the boxes that are never written. The test is a substring test on
// the joined names, so 编辑框1 counts as excluded (it occurs in 编辑框17).
bool IsExcludedFromSave(std::string_view boxName);

// A box text as a one-line value: every line break becomes "><br><".
std::string EncodeLineBreaks(std::string_view text);
// A stored value as box text: every "><br><" becomes CR LF.
std::string DecodeLineBreaks(std::string_view value);

// Where the bytes of the file come from and go to.
class SettingsStorage {
  public:
    virtual ~SettingsStorage() = default;
    enum class Status { Missing, Read, Failed };
    struct Contents {
        Status status = Status::Missing;
        std::string bytes;
    };
    virtual Contents Read(const std::filesystem::path& path) = 0;
    // Replaces the file as a whole or not at all; creates the folder first.
    virtual bool Write(const std::filesystem::path& path, std::string_view bytes) = 0;
};

// The real storage. Writes go through `writer`, so a crash or a full disk
// never leaves a half-written file.
class FileSettingsStorage final : public SettingsStorage {
  public:
    explicit FileSettingsStorage(
        std::shared_ptr<AtomicFileWriter> writer = std::make_shared<AtomicFileWriter>());
    Contents Read(const std::filesystem::path& path) override;
    bool Write(const std::filesystem::path& path, std::string_view bytes) override;

  private:
    std::shared_ptr<AtomicFileWriter> writer_;
};

std::shared_ptr<SettingsStorage> MakeFileSettingsStorage();

class SettingsFile {
  public:
    SettingsFile(std::filesystem::path documentsFolder,
                 std::shared_ptr<SettingsStorage> storage = MakeFileSettingsStorage());

    std::filesystem::path Path() const;

    // Every edit box of the main window whose key holds a non-empty value
    // gets that value. Nothing is reported.
    void Restore(ui::Controls& window) const;

    // Writes the boxes that are not excluded and keeps every other line of
    // the file. Returns false when the file could not be replaced; the old
    // file is then left as it was. A file that exists but cannot be read is
    // not replaced, so the keys of others in it are never lost.
    bool Save(ui::Controls& window) const;

  private:
    std::filesystem::path folder_;
    std::shared_ptr<SettingsStorage> storage_;
};

// The user's documents folder as the platform reports it.
std::filesystem::path DocumentsFolder();

}  // namespace velmora::app
