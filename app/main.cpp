// Velmora's entry point. The full main window comes next; for now a window
// with the program's title shows that the build and the toolkit work.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("Velmora"));
    window.setWindowTitle(QStringLiteral("Velmorav2.7 (build 2014.7.26)"));
    window.resize(809, 493);
    window.show();
    return QApplication::exec();
}
