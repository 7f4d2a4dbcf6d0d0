/*
 * Alerts the user outside the window without blocking. ShowDesktopNotice sends a Notify call over
 * the session D-Bus. When there is no bus, or the reply is an error, it falls back to a temporary
 * tray icon showing a balloon.
 */
#include "app/desktop_notice.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVariantMap>

namespace velmora::app {
namespace {

// How long the balloon stays, in milliseconds; the icon itself is deleted one second after that.
constexpr int kTrayMessageMs = 15000;

void ShowTrayNotice(const QString& title, const QString& body) {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        return;  // the tab's own mark and note still tell it
    }
    auto* tray = new QSystemTrayIcon(qApp->style()->standardIcon(QStyle::SP_MessageBoxWarning));
    tray->show();
    tray->showMessage(title, body, QSystemTrayIcon::Warning, kTrayMessageMs);
    // The icon goes with its message.
    QTimer::singleShot(kTrayMessageMs + 1000, tray, &QObject::deleteLater);
}

}  // namespace

void ShowDesktopNotice(const QString& title, const QString& body) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        ShowTrayNotice(title, body);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // Notify's arguments in order: application name, replaces-id 0 for a new notice, icon name,
    // summary, body, no actions, no hints, and -1 for the server's default timeout.
    call << QStringLiteral("Velmora") << 0U << QStringLiteral("dialog-warning") << title << body
         << QStringList() << QVariantMap() << -1;
    // Parented to the application so it survives until the reply arrives; the slot deletes it.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), qApp);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [title, body](QDBusPendingCallWatcher* finished) {
                         if (QDBusPendingReply<unsigned int>(*finished).isError()) {
                             ShowTrayNotice(title, body);  // no notification service
                         }
                         finished->deleteLater();
                     });
}

}  // namespace velmora::app
