// TAuOutput: the output side of the pipeline. It owns a worker thread (TAuThread) that pulls the
// input's PCM and plays it; a concrete output fills in PrepareOutput, OutputStep and
// ReleaseOutput. Notifications reach the UI thread through the shared TEventHandler.
//
// Threads: the UI thread calls Run, Stop, Pause, Resume, the properties and the setters; the
// worker runs PrepareOutput, OutputStep, ReleaseOutput and the OnSyncDone callback.
// Shared flags (Busy, CanOutput, FStopped) are atomics. Locks, in order: RunCS (serialises Run)
// before FEventsCS (the callbacks) and FMessageCS (ExceptionMessage); the last two are leaves and
// never held while a callback runs. The input's DataCS is taken only inside the input's calls.
// A concrete output's destructor must call Shutdown() first: once the derived part is gone the
// worker can no longer release the device.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "audio/AuInput.h"
#include "audio/AuTypes.h"
#include "audio/Component.h"

class TAuThread;
class TEventHandler;

class TAuOutput : public TComponent {
public:
    explicit TAuOutput(TComponent* AOwner = nullptr);
    ~TAuOutput() override;

    // Starts a run and returns at once; fails with "Component is Busy" or "Input is not assigned".
    void Run();
    // Ends the run; with Async false returns only when the worker has finished (Busy is false).
    void Stop(bool Async = true);
    void Pause();
    void Resume();
    // A whole run on the calling thread.
    void BlockingRun();

    TAuInput* Input() const { return FInput.load(); }
    virtual void SetInput(TAuInput* Value);

    TOutputStatus Status() const;
    std::int32_t Progress() const;
    std::int32_t TimeElapsed() const;
    std::int32_t Delay() const;
    void SetDelay(std::int32_t Value);
    int ThreadPriority() const;
    void SetThreadPriority(int Value);
    std::string ExceptionMessage() const;

    TOutputDoneEvent OnDone() const;
    void SetOnDone(TOutputDoneEvent Value);
    TOutputDoneEvent OnSyncDone() const;
    void SetOnSyncDone(TOutputDoneEvent Value);
    TOutputProgressEvent OnProgress() const;
    void SetOnProgress(TOutputProgressEvent Value);
    TThreadExceptionEvent OnThreadException() const;
    void SetOnThreadException(TThreadExceptionEvent Value);

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

    // Worker thread. OutputStep returns whether to go on; Abort tells that a stop was asked for.
    virtual bool OutputStep(bool Abort) = 0;
    virtual void ReleaseOutput() = 0;
    virtual void PrepareOutput() = 0;

    // Stops the run and ends the worker; idempotent. See the note at the top of the file.
    void Shutdown();

    void SetExceptionMessage(std::string Message);
    // Posts a callback as a generic notification (delivered on the UI thread) when it is set.
    void PostGeneric(const TNotifyEvent& Handler);
    bool IsBusy() const { return Busy.load(); }
    TAuThread* WorkerThread() const { return Thread.get(); }

    std::atomic<bool> FStopped{false};
    std::atomic<bool> CanOutput{false};
    std::atomic<std::int32_t> CurProgr{0};

private:
    friend class TAuThread;

    void EndRun();

    mutable std::mutex FMessageCS;
    std::string FExceptionMessage;  // guarded by FMessageCS
    std::unique_ptr<TAuThread> Thread;
    std::atomic<TAuInput*> FInput{nullptr};  // not owned; written only while no run uses it
    mutable std::mutex FEventsCS;
    TOutputDoneEvent FOnDone;          // guarded by FEventsCS
    TOutputDoneEvent FOnSyncDone;      // guarded by FEventsCS
    TOutputProgressEvent FOnProgress;  // guarded by FEventsCS
    std::atomic<bool> Busy{false};
    TThreadExceptionEvent FOnThreadException;  // guarded by FEventsCS
    std::mutex RunCS;
    TEventHandler* FEventHandler = nullptr;
    bool FShutDown = false;
};
