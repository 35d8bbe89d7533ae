// The synchronize facility: engine threads run a call on the UI thread and wait until it has run.
//
// The engine knows no event loop. The program installs a wake-up callback that asks its UI loop
// to call CheckSynchronize soon (for Qt: a queued invocation on the application object); tests
// leave it unset and call CheckSynchronize themselves. A synchronous Stop also drains the queue
// while it waits, so a notification that waits for the UI thread never holds up a stop.
//
// Threads: Synchronize from any thread; CheckSynchronize on the UI thread only (elsewhere it does
// nothing). Lock: one internal mutex guarding the queue, never held while a call runs.
#pragma once

#include <functional>
#include <thread>

// The UI thread. By default the thread that started the process (static initialisation).
void SetMainThreadId(std::thread::id id);
std::thread::id MainThreadId();
bool IsMainThread();

// Called (on any thread, without locks held) whenever a call is queued for the UI thread.
// Installing an empty function removes the callback.
void SetSynchronizeWakeup(std::function<void()> wakeup);

// Runs `call` on the UI thread and returns when it has run; an exception it throws is passed
// back to the caller. On the UI thread itself the call runs at once.
void Synchronize(const std::function<void()>& call);

// Runs every queued call on the UI thread, oldest first. Returns whether any ran.
bool CheckSynchronize();
