// The plugin's two doors: a Qt plugin factory for the window, and a plain C
// entry for velmora-check --browser.
#include <QApplication>
#include <QObject>
#include <QtPlugin>

#include <memory>
#include <sstream>
#include <thread>

#include "browser/browser_engine.h"
#include "browser/engine.h"
#include "browser/engine_environment.h"
#include "browser/headless_run.h"

namespace velmora::browser {

class EngineFactory final : public QObject, public BrowserEngineFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VELMORA_BROWSER_ENGINE_IID)
    Q_INTERFACES(velmora::browser::BrowserEngineFactory)

  public:
    std::unique_ptr<BrowserEngine> Create(const EngineSetup& setup) override {
        // The route is the process's, applied once: every engine shares it.
        static const RouteState route = [&setup] {
            std::ostringstream log;
            TurnOffSandboxForRoot(log);
            if (!log.str().empty()) {
                fputs(log.str().c_str(), stderr);
            }
            return UseProxyRoute(setup.proxy);
        }();
        return std::make_unique<Engine>(setup, route);
    }
};

}  // namespace velmora::browser

extern "C" __attribute__((visibility("default"))) int velmora_run_headless(
    velmora::browser::HeadlessRun* run) {
    using namespace velmora::browser;
    std::ostringstream log;
    TurnOffSandboxForRoot(log);
    if (!log.str().empty() && run->note) {
        std::string line = log.str();
        line.pop_back();
        run->note(line);
    }
    // Where there is a display, the engine's page is shown in a real window
    // (beneath the seller's), as a shopper's is; the offscreen platform,
    // which draws in memory, is what remains when there is none or it cannot
    // be reached. A Wayland desktop is reached through its X server: a
    // Wayland window cannot ask to stay beneath the others. A platform the
    // caller chose is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM",
                qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb;offscreen");
    }
    AddChromiumSwitches("--disable-gpu --disable-dev-shm-usage");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QuietEngineLog();
    static char name[] = "velmora-check";
    static char* argv[] = {name, nullptr};
    int argc = 1;
    QApplication app(argc, argv);
    const RouteState route = UseProxyRoute(run->proxy);
    if (route == RouteState::Unusable && run->note) {
        // Not the address itself: it may carry the proxy's password.
        run->note(
            "proxy: its address cannot be read, so every page fails rather than going direct");
    }

    EngineSetup setup;
    setup.profileFolder = run->profileFolder;
    setup.laterCookies = run->cookieJar;
    setup.proxy = run->proxy;
    setup.hosts = run->hosts;
    setup.cancel = run->cancel;
    int status = 0;
    {
        Engine engine(setup, route);
        if (!engine.ProfileProblem().isEmpty() && run->note) {
            run->note("browser profile: " + engine.ProfileProblem().toStdString());
        }
        std::thread check([&] {
            status = run->check(engine.Fetcher());
            QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
        });
        QApplication::exec();
        check.join();
    }
    return status;
}

#include "engine_plugin.moc"
