// A main window built for a test: its documents, data and program folders are
// temporary, message boxes are answered from a script, and the cleaner is
// "started" into a list instead of for real.
#pragma once

#include <QTemporaryDir>
#include <QWidget>

#include <deque>
#include <filesystem>
#include <memory>
#include <vector>

#include "app/main_window.h"

namespace velmora::app::test {

class WindowFixture {
  public:
    WindowFixture() { Open(); }

    // A fresh window on the same folders, as at the next start of the program.
    void Open() {
        window.reset();
        auto cleaner = std::make_shared<CleanerLauncher>(
            ProgramFolder(), std::span<const unsigned char>(kImage, sizeof kImage),
            [this](const std::filesystem::path& program) {
                started.push_back(program);
                return true;
            });
        MainWindowServices services = MakeServices(
            hosts, std::make_shared<SettingsFile>(DocumentsFolder(), storage, DataFolder()),
            cleaner, StorePath());
        services.chartPluginFolder = chartPluginFolder;
        controls = services.controls;
        context = services.context;
        controls->SetMessageHandler([this](const ui::MessageRequest& request) {
            messages.push_back(request);
            if (answers.empty()) {
                return request.buttons == ui::MessageButtons::YesNo ? ui::MessageAnswer::No
                                                                    : ui::MessageAnswer::Ok;
            }
            const ui::MessageAnswer answer = answers.front();
            answers.pop_front();
            return answer;
        });
        window = std::make_unique<MainWindow>(std::move(services));
    }

    template <typename T = QWidget>
    T* Control(std::string_view name) const {
        return qobject_cast<T*>(window->Control(name));
    }

    std::filesystem::path DocumentsFolder() const {
        return std::filesystem::path(home.path().toStdString()) / "Documents";
    }
    std::filesystem::path DataFolder() const {
        return std::filesystem::path(home.path().toStdString()) / "data";
    }
    std::filesystem::path StorePath() const { return DataFolder() / "checks.sqlite3"; }
    std::filesystem::path ProgramFolder() const {
        return std::filesystem::path(home.path().toStdString()) / "program";
    }

    static constexpr unsigned char kImage[] = {'#', '!', '/', 'b', 'i', 'n', '/', 's', 'h', '\n'};

    // Nothing listens on the discard port: a query started by a test that did
    // not point the hosts at a fake marketplace can never reach the real one.
    static web::MarketplaceHosts NowhereHosts() {
        return {"http://127.0.0.1:9", "http://127.0.0.1:9", "http://127.0.0.1:9",
                "http://127.0.0.1:9"};
    }

    web::MarketplaceHosts hosts = NowhereHosts();
    // Where the window looks for the rank chart plugin at the next Open().
#ifdef VELMORA_TEST_CHART_PLUGIN_FOLDER
    std::filesystem::path chartPluginFolder = VELMORA_TEST_CHART_PLUGIN_FOLDER;
#else
    std::filesystem::path chartPluginFolder;
#endif
    // The settings file's storage at the next Open(); a test may make it fail.
    std::shared_ptr<SettingsStorage> storage = MakeFileSettingsStorage();
    QTemporaryDir home;
    std::shared_ptr<WidgetControls> controls;
    std::shared_ptr<ui::QueryContext> context;
    std::unique_ptr<MainWindow> window;
    std::vector<ui::MessageRequest> messages;
    std::deque<ui::MessageAnswer> answers;
    std::vector<std::filesystem::path> started;
};

}  // namespace velmora::app::test
