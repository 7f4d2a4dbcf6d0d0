// The settings file in the user's documents folder: it keeps some edit boxes
// of the main window from one run to the next.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "app/atomic_file.h"
#include "app/settings_document.h"
#include "ui/controls.h"

namespace velmora::app {

inline constexpr std::string_view kSettingsFileName = "Tarnevo.ini";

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
    // True when the file is gone afterwards.
    virtual bool Remove(const std::filesystem::path& path) = 0;
};

// No settings file the program reads is larger: ten years of history fit in a
// few hundred kilobytes.
inline constexpr std::size_t kMaxSettingsFileBytes = std::size_t{10} << 20;

// The real storage. Writes go through `writer`, so a crash or a full disk
// never leaves a half-written file.
class FileSettingsStorage : public SettingsStorage {
  public:
    explicit FileSettingsStorage(
        std::shared_ptr<AtomicFileWriter> writer = std::make_shared<AtomicFileWriter>());
    Contents Read(const std::filesystem::path& path) override;
    bool Write(const std::filesystem::path& path, std::string_view bytes) override;
    bool Remove(const std::filesystem::path& path) override;

  private:
    std::shared_ptr<AtomicFileWriter> writer_;
};

std::shared_ptr<SettingsStorage> MakeFileSettingsStorage();

// The user's documents folder as the platform reports it.
std::filesystem::path DocumentsFolder();
// The program's own data folder (~/.local/share/velmora on Linux).
std::filesystem::path DataFolder();

class SettingsFile {
  public:
    // A save that fails leaves a copy of what it would have written in
    // `dataFolder`, never beside the settings file that could not be written.
    SettingsFile(std::filesystem::path documentsFolder,
                 std::shared_ptr<SettingsStorage> storage = MakeFileSettingsStorage(),
                 std::filesystem::path dataFolder = DataFolder());

    std::filesystem::path Path() const;

    // Every edit box of the main window whose key holds a non-empty value
    // gets that value. Nothing is reported.
    void Restore(ui::Controls& window) const;

    // Writes the boxes that are not excluded and keeps every other line of
    // the file byte for byte. Returns false when the file could not be
    // replaced; the old file is then left as it was. A file that exists but
    // cannot be read is not replaced, so the keys of others in it are never
    // lost. Where a key it rewrites held bytes that do not decode, the old
    // file is first copied beside it under a dated name.
    bool Save(ui::Controls& window) const;

    // Save at the end of the program, which must not be silent about a
    // failure: a copy of what was to be saved goes to the data folder and a
    // message box says where. Without a window to show it (`canShowMessage`
    // false: the desktop session is ending), the next start says it instead.
    void SaveAtClose(ui::Controls& window, bool canShowMessage) const;

    // Shows, once, what a save at the end of an earlier session could not.
    void ReportEarlierFailure(ui::Controls& window) const;

  private:
    struct Prepared {
        bool oldReadable = true;
        bool oldExists = false;
        std::string oldBytes;
        SavedSettings saved;
    };
    Prepared Prepare(ui::Controls& window) const;
    bool Commit(const Prepared& prepared) const;
    std::filesystem::path NoticePath() const;

    std::filesystem::path folder_;
    std::shared_ptr<SettingsStorage> storage_;
    std::filesystem::path dataFolder_;
};

}  // namespace velmora::app
