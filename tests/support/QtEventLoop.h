// Runs a Qt event loop inside a GoogleTest test: one QCoreApplication for the process and a wait
// that spins the loop until a condition holds. The timeout only ends a hung test.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <functional>

inline QCoreApplication& TestApplication() {
    static int argc = 1;
    static char name[] = "volnar-test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Spins the event loop until done() is true or timeoutMs passes; returns done().
inline bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 60000) {
    TestApplication();
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) {
            return done();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}
