// SIGTERM, SIGINT and SIGHUP, turned into a call on the UI thread, so that a logout or a kill
// ends the program in the same order as its exit command and loses nothing.
#pragma once

#include <QObject>
#include <functional>
#include <memory>

class QSocketNotifier;

// Installs the handlers for the life of the object (one at a time). The signal handler only
// writes a byte to a pipe; the UI thread reads it and calls onSignal.
class TTerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TTerminationSignals(std::function<void()> onSignal, QObject* parent = nullptr);
    ~TTerminationSignals() override;

    TTerminationSignals(const TTerminationSignals&) = delete;
    TTerminationSignals& operator=(const TTerminationSignals&) = delete;

private:
    void Drain();

    std::function<void()> onSignal_;
    int readFd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
};
