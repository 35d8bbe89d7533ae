// TAuOutput: the output side of the pipeline. It owns a worker thread (TAuThread) that opens the
// input, pulls its PCM and plays it; a concrete output fills in PrepareOutput, OutputStep and
// ReleaseOutput. Notifications reach the UI thread through the shared TEventHandler.
//
// Threads: the UI thread calls Run, Stop, Pause, Resume, the properties and the setters; the
// worker runs PrepareOutput (and with it the input's open), OutputStep, ReleaseOutput and the
// OnSyncDone callback. Shared flags (Busy, CanOutput, FStopped, the generations, the end reason,
// the buffering state) are atomics. Locks, in order: RunCS (serialises Run) before FEventsCS (the
// callbacks) and FMessageCS (ExceptionMessage); the last two are leaves and never held while a
// callback runs. The worker's pause handshake has its own leaf lock (AuThread.h). The input's
// DataCS and OpenCS are taken only inside the input's calls, never under a lock of this file.
// A concrete output's destructor must call Shutdown() first: once the derived part is gone the
// worker can no longer release the device.
//
// What the adapter sees of a run, all delivered on the UI thread (the synchronize facility):
//   input's OnStreamOpened   the stream opened on the worker (WMStreamedIn.h);
//   input's OnStartedPlaying the first audio has gone into the device and it plays;
//   OnBuffering(true/false)  a stall began (the device plays silence) / data came back;
//   OnThreadException        the run failed (the open, or the device): ExceptionMessage says why;
//   OnDone                   the run is over: EndReason says how.
// Run generations: every Run starts a new one, and each notification of a run carries its
// generation. It is delivered only while its run is the output's current run and no Stop(false)
// has been asked for it: after Stop(false) has returned, and after a newer Run, nothing of the
// old run arrives any more (OnDone included). Stop(true) keeps them (OnDone with reStopped).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "audio/AuInput.h"
#include "audio/AuTypes.h"
#include "audio/Component.h"

class TAuThread;
class TEventHandler;

// How a run ended, as OnDone reads it (EndReason).
enum class TRunEnd : std::int32_t {
    reNone = 0,        // no run has ended since the last Run
    reStopped = 1,     // Stop, or the input was renamed under the run
    reEnded = 2,       // the input reached its end: a file, a stream of a known length
    reDropped = 3,     // the stream broke off (so reads the close of a live HTTP stream: FFmpeg
                       // 5.1 reports it as an I/O error), or had no data for MaxWaitMilliseconds
    reOpenFailed = 4,  // the input did not open: refused, not found, not audio, no answer
    reFailed = 5,      // the sound device failed
};

// A stall began (Stalled true: the device plays silence and BufferingProgress counts) or ended.
using TBufferingEvent = std::function<void(TComponent* Sender, bool Stalled)>;

class TAuOutput : public TComponent {
public:
    explicit TAuOutput(TComponent* AOwner = nullptr);
    ~TAuOutput() override;

    // Starts a run and returns at once; fails with "Component is Busy" or "Input is not assigned".
    // The worker opens a closed input (PrepareOutput, input Init). A failed open ends the run:
    // OnThreadException, then OnDone with EndReason reOpenFailed and ExceptionMessage the reason.
    void Run();
    // Ends the run: interrupts the input at once (its open and its waits give up) and wakes a
    // parked worker. With Async false it returns when the worker has finished (Busy is false),
    // within one poll of the output whatever the stream does, and nothing of that run is
    // delivered afterwards.
    void Stop(bool Async = true);
    // Asks the worker to park between two steps, and waits until it has (and has paused the
    // input) — unless the input is opening its stream: then the worker parks once the open is
    // done, and Pause returns at once. Status reads tosPaused either way.
    void Pause();
    // Withdraws a pause not taken yet, or wakes the parked worker and waits until it has resumed
    // the input.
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
    // How the last run ended; reNone from Run until the run is over. Read it in OnDone.
    TRunEnd EndReason() const { return FEndReason.load(); }
    // 0..100: how much of the input's start buffer is queued, while the run opens and buffers
    // before its first audio and while it stalls; 100 while audio flows; 0 without a run.
    // Any thread (an atomic; the UI polls it).
    std::int32_t BufferingProgress() const { return FBufferingProgress.load(); }
    // The run stalls now (between OnBuffering(true) and OnBuffering(false)).
    bool Stalled() const { return FStalled.load(); }

    TOutputDoneEvent OnDone() const;
    void SetOnDone(TOutputDoneEvent Value);
    TOutputDoneEvent OnSyncDone() const;
    void SetOnSyncDone(TOutputDoneEvent Value);
    TOutputProgressEvent OnProgress() const;
    void SetOnProgress(TOutputProgressEvent Value);
    TThreadExceptionEvent OnThreadException() const;
    void SetOnThreadException(TThreadExceptionEvent Value);
    TBufferingEvent OnBuffering() const;
    void SetOnBuffering(TBufferingEvent Value);

    // Whether Generation is the current run's and no Stop(false) has been asked for it; the
    // notification thread asks it on the UI thread before it delivers a stamped notification.
    bool IsCurrentRun(std::uint64_t Generation) const;

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;

    // Worker thread. OutputStep returns whether to go on; Abort tells that a stop was asked for.
    virtual bool OutputStep(bool Abort) = 0;
    virtual void ReleaseOutput() = 0;
    virtual void PrepareOutput() = 0;

    // Stops the run and ends the worker; idempotent. See the note at the top of the file.
    void Shutdown();

    void SetExceptionMessage(std::string Message);
    // Worker: posts a callback as a generic notification of the current run (delivered on the UI
    // thread) when it is set.
    void PostGeneric(const TNotifyEvent& Handler);

    // Worker, from OutputStep: the state of the run's audio. AudioStarted: the first audio is in
    // the device and it plays (calls the input's _Started). ReportStall: whether this step ran
    // out of data (the device gets silence); a change posts OnBuffering. The progress is the
    // input's while the run waits for its first audio or stalls.
    void AudioStarted();
    void ReportStall(bool Stalled, std::int32_t Progress);
    void ReportBufferingProgress(std::int32_t Progress) { FBufferingProgress.store(Progress); }
    bool IsBusy() const { return Busy.load(); }
    TAuThread* WorkerThread() const { return Thread.get(); }

    std::atomic<bool> FStopped{false};
    std::atomic<bool> CanOutput{false};
    std::atomic<std::int32_t> CurProgr{0};

private:
    friend class TAuThread;

    // Worker: the start and the end of a run's bookkeeping (generation, event sink, stall state).
    std::uint64_t BeginRun();
    void FinishRun(TRunEnd End);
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
    TBufferingEvent FOnBuffering;              // guarded by FEventsCS
    // Run generations: FRunGeneration is bumped by Run; FStoppedGeneration is the newest run a
    // Stop(false) was asked for; FWorkerGeneration is the run the worker plays.
    std::atomic<std::uint64_t> FRunGeneration{0};
    std::atomic<std::uint64_t> FStoppedGeneration{0};
    std::atomic<std::uint64_t> FWorkerGeneration{0};
    std::atomic<TRunEnd> FEndReason{TRunEnd::reNone};
    std::atomic<std::int32_t> FBufferingProgress{0};
    std::atomic<bool> FStalled{false};
    std::mutex RunCS;
    TEventHandler* FEventHandler = nullptr;
    bool FShutDown = false;
};
