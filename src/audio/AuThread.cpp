// Threads and locks: see AuThread.h (PauseCS is a leaf lock; the input's hooks run outside it).
#include "audio/AuThread.h"

#include <chrono>
#include <exception>
#include <thread>

#include "audio/AuOutput.h"
#include "audio/EventHandler.h"
#include "platform/os/ThreadName.h"

TAuThread::TAuThread(TAuOutput* AParent) : Parent(AParent) {
    Start();
}

TAuThread::~TAuThread() {
    Terminate();
    SoftWake();
    WaitFor();
}

void TAuThread::SoftSleep() {
    SoftSleepEvent.ResetEvent();
    // Sleeping is published before Busy is looked at, and Run sets Busy before it looks at
    // Sleeping: whichever comes second sees the other, so a Run is never lost.
    Sleeping.store(true);
    if (Parent->Busy.load() || Terminated()) {
        Sleeping.store(false);
        Stopped.store(false);
        return;
    }
    SoftSleepEvent.WaitFor();
    Sleeping.store(false);
}

bool TAuThread::AskPause() {
    const std::lock_guard Lock(PauseCS);
    if (FPause != TPause::Running) {
        return false;
    }
    FPause = TPause::Asked;
    return true;
}

bool TAuThread::WaitParked(std::chrono::milliseconds Limit, const std::function<bool()>& GiveUp) {
    const auto Until = std::chrono::steady_clock::now() + Limit;
    std::unique_lock Lock(PauseCS);
    for (;;) {
        if (FPause == TPause::Parked) {
            return true;
        }
        if (FPause != TPause::Asked || std::chrono::steady_clock::now() >= Until) {
            return false;
        }
        // GiveUp reads other threads' flags, which change without a word to PauseChanged.
        Lock.unlock();
        const bool Stop = GiveUp();
        Lock.lock();
        if (Stop) {
            return FPause == TPause::Parked;
        }
        PauseChanged.wait_for(Lock, std::chrono::milliseconds(2));
    }
}

void TAuThread::Unpause() {
    std::unique_lock Lock(PauseCS);
    if (FPause == TPause::Asked) {
        FPause = TPause::Running;
        return;
    }
    if (FPause != TPause::Parked) {
        return;
    }
    FPause = TPause::Waking;
    PauseChanged.notify_all();
    PauseChanged.wait(Lock, [this] { return FPause != TPause::Waking; });
}

void TAuThread::ReleasePause() {
    {
        const std::lock_guard Lock(PauseCS);
        FPause = TPause::Running;
    }
    PauseChanged.notify_all();
}

bool TAuThread::PauseAskedOrTaken() const {
    const std::lock_guard Lock(PauseCS);
    return FPause == TPause::Asked || FPause == TPause::Parked;
}

void TAuThread::ParkIfAsked() {
    std::unique_lock Lock(PauseCS);
    if (FPause != TPause::Asked || Stop.load()) {
        return;
    }
    Lock.unlock();
    TAuInput* Input = Parent->Input();
    // The input is paused before the worker counts as parked, so Pause returns with it paused.
    Input->_Pause();
    Lock.lock();
    if (FPause != TPause::Asked) {
        // Withdrawn (or stopped) while the input was pausing.
        Lock.unlock();
        if (!Stop.load()) {
            Input->_Resume();
        }
        return;
    }
    FPause = TPause::Parked;
    PauseChanged.notify_all();
    PauseChanged.wait(Lock, [this] { return FPause != TPause::Parked; });
    if (FPause != TPause::Waking) {
        return;  // released by a stop: the run ends without resuming the input
    }
    Lock.unlock();
    Input->_Resume();
    Lock.lock();
    FPause = TPause::Running;
    PauseChanged.notify_all();
}

void TAuThread::Execute() {
    NameThisThread("volnar-output");
    // Run clears Stop before it wakes the worker; clearing it here as well would lose a Stop
    // that follows the first Run closely.
    SoftSleep();
    while (!Terminated()) {
        if (!Parent->Busy.load()) {
            // Woken without a run: only termination does that.
            Stopped.store(true);
            SoftSleep();
            continue;
        }
        PlayOneRun();
        if (Parent->Busy.load()) {
            continue;  // a Run came in while this one was ending
        }
        Stopped.store(true);
        if (!Terminated()) {
            SoftSleep();
        }
    }
}

void TAuThread::PlayOneRun() {
    const std::uint64_t Generation = Parent->BeginRun();
    TAuInput* const Input = Parent->Input();
    // A run ended from outside (Stop, or its input interrupted by a new name) is no failure.
    const auto StoppedFromOutside = [&] {
        return Stop.load() || (Input != nullptr && Input->Interrupted());
    };
    TRunEnd End = TRunEnd::reEnded;
    try {
        // Opens the input (Init) on this thread: a failed open ends the run here.
        Parent->PrepareOutput();
        Parent->CanOutput.store(true);
        bool More = true;
        while (More && !Stop.load()) {
            const std::int32_t Wait = Delay.load();
            if (Wait > 5) {
                std::this_thread::sleep_for(std::chrono::milliseconds(Wait));
            }
            const std::int32_t Progress = Parent->Progress();
            if (Progress != Parent->CurProgr.load()) {
                Parent->CurProgr.store(Progress);
                if (TOutputProgressEvent Handler = Parent->OnProgress()) {
                    Parent->FEventHandler->PostOnProgress(Parent, std::move(Handler), Generation);
                }
            }
            ParkIfAsked();
            More = Parent->OutputStep(Stop.load());
        }
        if (StoppedFromOutside()) {
            End = TRunEnd::reStopped;
        } else if (!Parent->ExceptionMessage().empty()) {
            End = TRunEnd::reFailed;  // the device failed (OutputStep has said why)
        } else if (Input != nullptr && Input->Dropped()) {
            End = TRunEnd::reDropped;
        }
        Stop.store(false);
    } catch (const std::exception& E) {
        if (StoppedFromOutside()) {
            End = TRunEnd::reStopped;  // an open cut short by the stop: nothing to report
        } else {
            End = dynamic_cast<const EAuInputError*>(&E) != nullptr ? TRunEnd::reOpenFailed
                                                                    : TRunEnd::reFailed;
            Parent->SetExceptionMessage(E.what());
            Parent->PostGeneric(Parent->OnThreadException());
        }
        Stop.store(true);
    }
    Parent->FinishRun(End);
    try {
        Parent->EndRun();
    } catch (...) {
        // A failing release must not keep the output busy for ever. Only here: on success EndRun
        // has cleared Busy itself, and a Run may have set it again since.
        Parent->Busy.store(false);
    }
    // A pause still asked for lapses with the run: Status reads idle, a waiting Pause gives up
    // on Busy, and the next Run starts unpaused.
    if (TOutputDoneEvent SyncDone = Parent->OnSyncDone()) {
        try {
            SyncDone(Parent);
        } catch (...) {
            // A failing callback must not take the worker (and the process) down with it.
        }
    }
    Parent->FEventHandler->PostOnDone(Parent, this, Generation);
}
