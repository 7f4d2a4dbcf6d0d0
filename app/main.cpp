// Velmora's entry point: makes sure the cleaner is on disk, opens the main
// window and runs until the program's last window is closed.
#include <QApplication>
#include <QCoreApplication>

#include <filesystem>
#include <memory>

#include "app/cleaner_launcher.h"
#include "app/install_layout.h"
#include "app/main_window.h"
#include "app/preferences.h"
#include "app/settings_file.h"
#include "app/startup_probe.h"
#include "resources/cleaner_image.h"
#include "tracking/store_path.h"
#include "web/environment.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The menu entry the package installs: desktops find the window's icon by it.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.velmora.Velmora"));
    using namespace velmora;

    const std::filesystem::path programFolder =
        QCoreApplication::applicationDirPath().toStdString();
    // An installed program never writes beside itself: its cleaner is the
    // installed one, or one written to the seller's data folder.
    auto cleaner = std::make_shared<app::CleanerLauncher>(
        app::CleanerFolder(programFolder, web::UserDataFolder(), app::kCleanerFileName),
        resources::CleanerImage());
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
