// Waiting for a transfer without freezing the windows: the transfer runs on a worker thread of
// its own while the calling (UI) thread's event loop goes on painting, answering the window
// manager's pings and the accessibility bus, and serving the termination signals.
//
// Threads: RunKeepingWindowLive is called on the UI thread; the job runs on one worker thread
// that the call starts and joins before it returns, so the job may use the caller's locals.
// User input (keys, clicks, closing a window) waits in the queue until the job has ended, so that
// no command can run in the middle of the one that waits.
#pragma once

#include <functional>

// Runs job on a worker thread and returns when it has ended. When the program is asked to end
// meanwhile (CancelTransfers, then QCoreApplication::exit), the job's transfers give up and the
// call returns as soon as the worker has ended; TransfersCancelled() then tells the caller to
// stop what it was doing.
void RunKeepingWindowLive(const std::function<void()>& job);
