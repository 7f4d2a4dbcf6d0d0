// A main window built for a test: its documents, data and program folders are
// temporary, message boxes are answered from a script, and the cleaner is
// "started" into a list instead of for real.
#pragma once

#include <QTemporaryDir>
#include <QWidget>

#include <stdlib.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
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
            cleaner, StorePath(), std::make_shared<Preferences>(PreferencesFile()),
            // Never the user's own sign-in. Given, not set in the environment:
            // QtTest's watchdog thread reads the environment as a test starts.
            CookieJar());
        preferences = services.preferences;
        services.saveDialogs.documentsFolder = DocumentsFolder();
        services.saveDialogs.choosePath = [this](const SaveDialogRequest& request) {
            saveRequests.push_back(request.proposed);
            std::optional<std::filesystem::path> answer;
            if (!saveAnswers.empty()) {
                answer = saveAnswers.front();
                saveAnswers.pop_front();
            }
            return answer;
        };
        if (saveWriter) {
            services.saveDialogs.writer = saveWriter;
        }
        services.chartPluginFolder = chartPluginFolder;
        services.browserPluginFolder = browserPluginFolder;
        // Never the user's own profile or jar.
        services.browserProfile = DataFolder() / "browser";
        services.chromium = chromium;
        services.chromiumProfile = DataFolder() / "chromium";
        services.cookieJar = CookieJar();
        services.chooseRecords = chooseRecords;
        // Never the seller's own systemd folder.
        services.dailyCheckPlaces =
            DailyCheckPlaces{QString::fromStdString((DataFolder() / "systemd-user").string())};
        // Never the desktop's own notifications: the notices are kept here.
        services.notify = [this](const QString& title, const QString& body) {
            notices.push_back(title + QLatin1Char('\n') + body);
        };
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
    std::filesystem::path CookieJar() const { return DataFolder() / "cookies.txt"; }
    std::filesystem::path PreferencesFile() const {
        return std::filesystem::path(home.path().toStdString()) / "config" / "velmora.ini";
    }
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
    std::shared_ptr<Preferences> preferences;
    std::filesystem::path browserPluginFolder;
    // The seller's Chromium the window uses; none (the built-in engine) unless a test sets it.
    std::optional<std::filesystem::path> chromium;
    // The save dialog's answers, in order (nothing: cancelled), and what it
    // was asked to propose each time.
    // Which records an export of the tracking tab saves; empty: the real dialog.
    std::function<std::optional<tracking::RecordFilter>(const std::vector<std::string>&,
                                                        const std::string&)>
        chooseRecords;
    std::deque<std::optional<std::filesystem::path>> saveAnswers;
    // The run alerts' notices, title and body, in order.
    std::vector<QString> notices;
    std::vector<std::filesystem::path> saveRequests;
    // Writes an export at the next Open(); a test may make it fail.
    std::shared_ptr<AtomicFileWriter> saveWriter;
};

}  // namespace velmora::app::test
