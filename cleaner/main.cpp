// The browser-cache cleaner that Velmora carries and starts on request.
#include <QApplication>

#include "cleaner/cleaner_window.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    velmora::cleaner::CleanerWindow window(velmora::cleaner::LocationsFromEnvironment());
    window.show();
    return QApplication::exec();
}
