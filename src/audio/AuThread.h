// TAuThread: an output's worker. It parks between runs, prepares the output and feeds it step by
// step until the input ends or a stop is asked for, parks for pauses, and posts the run's done
// notification.
//
// Threads: the flags are written by the UI thread (Stop, SetPause, DoNotify) or by the worker
// (Paused, Sleeping, Stopped) and polled by the other without a lock, hence atomics. Parking uses
// the two auto-reset events; no lock is held while parked.
#pragma once

#include <atomic>
#include <cstdint>

#include "audio/AuThreadBase.h"
#include "audio/SyncEvent.h"

class TAuOutput;

class TAuThread final : public TAuThreadBase {
public:
    // Starts at once and parks until the first Run.
    explicit TAuThread(TAuOutput* AParent);
    ~TAuThread() override;

    // Parking primitives.
    void SoftSleep();
    void SoftPause();
    void SoftWake() { SoftSleepEvent.SetEvent(); }
    bool WaitForPause() { return PauseEvent.WaitFor(5000); }

    TSyncEvent PauseEvent;      // the worker has parked for a pause
    TSyncEvent SoftSleepEvent;  // wakes the parked worker
    std::atomic<bool> DoNotify{true};
    std::atomic<bool> Stopped{false};
    TAuOutput* const Parent;
    std::atomic<bool> Stop{false};
    std::atomic<bool> SetPause{false};
    std::atomic<bool> Paused{false};
    std::atomic<std::int32_t> Delay{0};
    std::atomic<bool> Sleeping{false};

protected:
    void Execute() override;

private:
    void PlayOneRun();
};
