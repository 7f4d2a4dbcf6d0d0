/*
 * Prepares process-wide state the engine reads: environment variables for the sandbox and
 * Chromium's switches, Qt's logging filter rules and the application proxy. Each call changes
 * global state rather than anything of one profile.
 */
#include "browser/engine_environment.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QUrl>

#include <unistd.h>

namespace velmora::browser {

bool TurnOffSandboxForRoot(std::ostream& log) {
    // A variable already set is left alone and false returned, so the log line only appears when
    // this call turned the sandbox off.
    if (geteuid() != 0 || qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX")) {
        return false;
    }
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    log << "velmora: running as root, so the browser engine's sandbox is turned off\n";
    return true;
}

void AddChromiumSwitches(const std::string& switches) {
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    // Split on single spaces: flags "--a --b" with switches "--b --c" give "--a --b --c"; empty
    // pieces from doubled spaces are skipped.
    const QList<QByteArray> present = flags.split(' ');
    for (const QByteArray& wanted : QByteArray::fromStdString(switches).split(' ')) {
        if (wanted.isEmpty() || present.contains(wanted)) {
            continue;
        }
        if (!flags.isEmpty()) {
            flags += ' ';
        }
        flags += wanted;
    }
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

void QuietEngineLog() {
    QLoggingCategory::setFilterRules(
        QStringLiteral("qt.webenginecontext.info=false\n"
                       "qt.webenginecontext.debug=false\n"
                       "js.info=false\njs.warning=false"));
}

RouteState UseProxyRoute(const std::optional<std::string>& proxy) {
    QNetworkProxyFactory::setUseSystemConfiguration(false);
    const QUrl url(proxy ? QString::fromStdString(*proxy) : QString());
    if (!proxy || !url.isValid() || url.host().isEmpty()) {
        // Chromium's proxy rules cannot say "refuse everything", so an
        // unusable route is direct here and closed by the engine itself: no
        // request leaves its profile, and every fetch fails.
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        // No proxy gives a direct Applied route; a named proxy that does not parse or has no host
        // gives Unusable.
        return proxy ? RouteState::Unusable : RouteState::Applied;
    }
    const bool socks = url.scheme().startsWith(QLatin1String("socks"));
    QNetworkProxy route(socks ? QNetworkProxy::Socks5Proxy : QNetworkProxy::HttpProxy, url.host(),
                        static_cast<quint16>(url.port(socks ? 1080 : 80)), url.userName(),
                        url.password());
    QNetworkProxy::setApplicationProxy(route);
    return RouteState::Applied;
}

}  // namespace velmora::browser
