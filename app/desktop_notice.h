// A word to the seller outside the window, for an alert that should reach
// them while the window sits behind others: the desktop's notification
// service (freedesktop) where there is one, else a tray balloon where the
// desktop has a tray. Never waits: the service is asked asynchronously.
#pragma once

#include <QString>

namespace velmora::app {

void ShowDesktopNotice(const QString& title, const QString& body);

}  // namespace velmora::app
