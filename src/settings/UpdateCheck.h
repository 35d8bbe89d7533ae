// The update checks of a run, one at a time in the order they were asked for: each fetches the
// descriptor into "Update.dat" in the background and hands it to the program update on the UI
// thread, so that a slow update server never holds the window.
//
// Threads: UI thread only; the transfer runs in the worker of its own TWebCopy.
#pragma once

#include <QObject>
#include <deque>

#include "platform/net/WebCopy.h"

class TUpdateCheck : public QObject {
    Q_OBJECT
public:
    explicit TUpdateCheck(QObject* parent = nullptr);

    // Queues a check (manual: asked for by the user) and starts it when none runs.
    void Ask(bool manual);
    // Whether a check is running or waiting.
    bool Running() const { return !pending_.empty(); }

private:
    void Start();
    void Done();

    TWebCopy copy_;
    std::deque<bool> pending_;  // the manual flags; the front one is running
};
