// Velmora's entry point: puts the cleaner next to the program, opens the main
// window and runs until the program's last window is closed.
#include <QApplication>
#include <QCoreApplication>

#include <filesystem>
#include <memory>

#include "app/cleaner_launcher.h"
#include "app/main_window.h"
#include "app/preferences.h"
#include "app/settings_file.h"
#include "app/startup_probe.h"
#include "resources/cleaner_image.h"
#include "tracking/store_path.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    using namespace velmora;

    const std::filesystem::path programFolder =
        QCoreApplication::applicationDirPath().toStdString();
    auto cleaner = std::make_shared<app::CleanerLauncher>(programFolder, resources::CleanerImage());
    cleaner->EnsureImage();

    app::MainWindow window(app::MakeServices(
        web::MarketplaceHosts{}, std::make_shared<app::SettingsFile>(app::DocumentsFolder()),
        cleaner, tracking::ChosenStorePath(),
        std::make_shared<app::Preferences>(app::PreferencesPath())));
    // Quitting without the window being closed (the session ends) still saves.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &window,
                     [&window] { window.Shutdown(app::MainWindow::Ending::SessionEnds); });
    app::WatchFirstPaint(&window);
    window.show();
    return QApplication::exec();
}
