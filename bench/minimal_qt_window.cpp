// The yardstick for start-up: the least a Qt Widgets program with one tab
// control does to put a window on the screen, built with the same flags and
// timed by the same first-paint probe as the program.
#include <QApplication>
#include <QTabWidget>
#include <QWidget>

#include "app/startup_probe.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle("minimal");
    window.resize(809, 493);
    auto* tabs = new QTabWidget(&window);
    tabs->setGeometry(0, 3, 800, 461);
    tabs->addTab(new QWidget, " 搜索查询 ");
    velmora::app::WatchFirstPaint(&window);
    window.show();
    return QApplication::exec();
}
