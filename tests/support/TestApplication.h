// One QApplication for a test program that needs widgets (the platform comes from
// QT_QPA_PLATFORM, offscreen under CTest). Created on first use, lives until the program ends.
#pragma once

#include <QApplication>

inline QApplication& TestApplication() {
    static int argc = 1;
    static char name[] = "volnar-test";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}
