// One QApplication for a test program that needs widgets (the platform comes from
// QT_QPA_PLATFORM, offscreen under CTest). Created on first use and never destroyed: destroyed
// among the static objects at exit it would outlive Qt's own globals and crash the test program.
#pragma once

#include <QApplication>

inline QApplication& TestApplication() {
    static int argc = 1;
    static char name[] = "volnar-test";
    static char* argv[] = {name, nullptr};
    static QApplication* const app = new QApplication(argc, argv);
    return *app;
}
