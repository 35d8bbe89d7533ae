#include "audio/AuThread.h"

#include <chrono>
#include <exception>
#include <thread>

#include "audio/AuOutput.h"
#include "audio/EventHandler.h"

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

void TAuThread::SoftPause() {
    SoftSleepEvent.ResetEvent();
    Paused.store(true);
    PauseEvent.SetEvent();
    SoftSleepEvent.WaitFor();
    Paused.store(false);
}

void TAuThread::Execute() {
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
    try {
        Parent->PrepareOutput();
        Parent->CanOutput.store(true);
        Paused.store(false);
        bool more = true;
        while (more && !Stop.load()) {
            const std::int32_t delay = Delay.load();
            if (delay > 5) {
                std::this_thread::sleep_for(std::chrono::milliseconds(delay));
            }
            const std::int32_t progress = Parent->Progress();
            if (progress != Parent->CurProgr.load()) {
                Parent->CurProgr.store(progress);
                if (TOutputProgressEvent handler = Parent->OnProgress()) {
                    Parent->FEventHandler->PostOnProgress(Parent, std::move(handler));
                }
            }
            if (SetPause.load()) {
                SetPause.store(false);
                SoftPause();
            }
            more = Parent->OutputStep(Stop.load());
        }
        Stop.store(false);
    } catch (const std::exception& e) {
        Parent->SetExceptionMessage(e.what());
        Parent->PostGeneric(Parent->OnThreadException());
        Stop.store(true);
    }
    try {
        Parent->EndRun();
    } catch (...) {
        // A failing release must not keep the output busy for ever. Only here: on success EndRun
        // has cleared Busy itself, and a Run may have set it again since.
        Parent->Busy.store(false);
    }
    if (TOutputDoneEvent syncDone = Parent->OnSyncDone()) {
        try {
            syncDone(Parent);
        } catch (...) {
            // A failing callback must not take the worker (and the process) down with it.
        }
    }
    Parent->FEventHandler->PostOnDone(Parent, this);
}
