// A bare Qt window of the main window's size, and nothing else: the floor under any Qt program's
// start, for bench/startup_vs_goodvibes.py.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare"));
    window.resize(264, 304);
    window.show();
    return app.exec();
}
