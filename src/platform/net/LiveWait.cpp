#include "platform/net/LiveWait.h"

#include <QEventLoop>
#include <QMetaObject>
#include <thread>

void RunKeepingWindowLive(const std::function<void()>& job) {
    QEventLoop loop;
    std::thread worker([&job, &loop] {
        job();
        // Delivered inside exec(), however early the job ends; dropped with the loop when exec()
        // has already returned because the program is ending.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // Normally done already; after an exit request the cancelled transfers end within about a
    // second (libcurl's progress interval).
    worker.join();
}
