// Calls that belong to the UI thread say so: in debug and sanitizer builds a call from any other
// thread stops the program at the call; release builds check nothing.
#pragma once

#include <QCoreApplication>
#include <QThread>

inline bool OnUiThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app == nullptr || QThread::currentThread() == app->thread();
}

#define VOLNAR_ASSERT_UI_THREAD() Q_ASSERT_X(OnUiThread(), Q_FUNC_INFO, "called off the UI thread")
