// TAuThread: an output's worker. It parks between runs, prepares the output (which opens the
// input) and feeds it step by step until the input ends or a stop is asked for, parks for pauses,
// and posts the run's done notification.
//
// Threads: the flags are written by the UI thread (Stop, DoNotify) or by the worker (Sleeping,
// Stopped) and polled by the other without a lock, hence atomics. Parking between runs uses the
// auto-reset SoftSleepEvent; no lock is held while parked.
// The pause handshake is a small state machine under PauseCS (a leaf lock, never held while the
// input's hooks run), with PauseChanged for the waits on either side:
//   Running --AskPause (UI)--> Asked --worker, between two steps, after input->_Pause()--> Parked
//   Asked --Unpause (UI)--> Running              (withdrawn before the worker took it)
//   Parked --Unpause (UI)--> Waking --worker, after input->_Resume()--> Running
//   any --ReleasePause (Run, Stop, the end of a run)--> Running    (a parked worker wakes to stop)
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "audio/AuThreadBase.h"
#include "audio/SyncEvent.h"

class TAuOutput;

class TAuThread final : public TAuThreadBase {
public:
    // Starts at once and parks until the first Run.
    explicit TAuThread(TAuOutput* AParent);
    ~TAuThread() override;

    // Parking between runs.
    void SoftSleep();
    void SoftWake() { SoftSleepEvent.SetEvent(); }

    // The pause handshake (see the note at the top). AskPause returns false when a pause is asked
    // for or taken already. WaitParked waits until the worker has parked, or GiveUp holds (polled),
    // or Limit has passed; true when parked. Unpause withdraws a pause not taken yet, or wakes the
    // parked worker and waits until it has resumed the input.
    bool AskPause();
    bool WaitParked(std::chrono::milliseconds Limit, const std::function<bool()>& GiveUp);
    void Unpause();
    void ReleasePause();
    // A pause is asked for or taken.
    bool PauseAskedOrTaken() const;

    TSyncEvent SoftSleepEvent;  // wakes the worker parked between runs
    std::atomic<bool> DoNotify{true};
    std::atomic<bool> Stopped{false};
    TAuOutput* const Parent;
    std::atomic<bool> Stop{false};
    std::atomic<std::int32_t> Delay{0};
    std::atomic<bool> Sleeping{false};

protected:
    void Execute() override;

private:
    enum class TPause { Running, Asked, Parked, Waking };

    void PlayOneRun();
    // Worker, between two steps: parks when a pause is asked for.
    void ParkIfAsked();

    mutable std::mutex PauseCS;
    std::condition_variable PauseChanged;
    TPause FPause = TPause::Running;  // guarded by PauseCS
};
