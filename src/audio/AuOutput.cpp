// Threads and locks: see AuOutput.h (RunCS before FEventsCS and FMessageCS, both leaves).
#include "audio/AuOutput.h"

#include <chrono>
#include <cmath>
#include <thread>

#include "audio/AuException.h"
#include "audio/AuThread.h"
#include "audio/EventHandler.h"
#include "audio/Synchronize.h"

TAuOutput::TAuOutput(TComponent* AOwner) : TComponent(AOwner) {
    FEventHandler = TEventHandler::AddRef();
    Thread = std::make_unique<TAuThread>(this);
}

TAuOutput::~TAuOutput() {
    Shutdown();
    TEventHandler::Release();
}

void TAuOutput::Shutdown() {
    if (FShutDown) {
        return;
    }
    FShutDown = true;
    Stop(false);
    // The done delivery of the last run may still be looking at this output and its worker;
    // nothing of this output may be queued or delivered once they are gone.
    FEventHandler->BlockEvents(this);
    FEventHandler->ClearEvents(this);
    while (FEventHandler->IsDelivering(this)) {
        CheckSynchronize();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    Thread.reset();  // terminates, wakes and joins the worker
    FEventHandler->UnblockEvents(this);
    if (TAuInput* input = FInput.load()) {
        input->RemoveFreeNotification(this);
        FInput.store(nullptr);
    }
}

void TAuOutput::Run() {
    const std::lock_guard lock(RunCS);
    SetExceptionMessage({});
    if (Busy.load()) {
        throw EAuException("Component is Busy");
    }
    TAuInput* input = FInput.load();
    if (input == nullptr) {
        throw EAuException("Input is not assigned");
    }
    // A stop request left from the previous run (a failed run leaves it set) must not end this
    // one before it starts. No stop can be meant for the new run yet: it does not exist.
    Thread->Stop.store(false);
    // Likewise a pause asked for too late for the previous run; clearing it here rather than on
    // the worker keeps a Pause right after this Run from being lost.
    Thread->ReleasePause();
    FEndReason.store(TRunEnd::reNone);
    FRunGeneration.fetch_add(1);
    // An interrupt left by the last Stop was for that run.
    input->ClearInterrupt();
    Busy.store(true);
    Thread->Stopped.store(false);
    while (Thread->Sleeping.load()) {
        Thread->Stop.store(false);
        Thread->SoftWake();
        std::this_thread::yield();
    }
}

void TAuOutput::Stop(bool Async) {
    if (Thread == nullptr) {
        return;
    }
    if (Thread->IsCurrentThread()) {
        throw EAuException("You are trying to stop this thread from the thread itself!");
    }
    if (!Async) {
        // From here on nothing of this run reaches the UI, also not what the waits below run.
        FStoppedGeneration.store(FRunGeneration.load());
    }
    FStopped.store(true);
    Thread->DoNotify.store(Async);
    Thread->Stop.store(true);
    if (Busy.load()) {
        // The one cancellation path: the input's open and its waits for data give up at once.
        if (TAuInput* input = FInput.load()) {
            input->Interrupt();
        }
    }
    // A parked worker wakes to end its run; a pause not taken yet lapses.
    Thread->ReleasePause();
    if (Async) {
        return;
    }
    FEventHandler->BlockEvents(this);
    FEventHandler->ClearEvents(this);
    const bool onUiThread = IsMainThread();
    // Sleeping alone is not enough: the worker also sets it for a moment on its way to a run
    // that is already asked for, and a synchronous Stop must return with the output idle.
    while (Busy.load() || (!Thread->Sleeping.load() && !Thread->Stopped.load())) {
        if (onUiThread) {
            CheckSynchronize();
        }
        // The worker may be in the middle of a poll's sleep and then closes the input: tens of
        // milliseconds that a yielding loop would spend burning a core.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A done notification taken from the queue before ClearEvents may still be waiting for the
    // worker to park; it reads DoNotify only then. Restoring DoNotify before it has finished
    // would deliver OnDone for the run this synchronous stop ended.
    while (FEventHandler->IsDelivering(this)) {
        if (onUiThread) {
            CheckSynchronize();
        }
        std::this_thread::yield();
    }
    FEventHandler->UnblockEvents(this);
    Thread->DoNotify.store(true);
}

void TAuOutput::Pause() {
    TAuInput* input = FInput.load();
    if (input == nullptr) {
        throw EAuException("Input is not assigned.");
    }
    if (!Busy.load() || !Thread->AskPause()) {
        return;
    }
    // The worker takes the pause between two steps, a poll interval at most; an input that is
    // opening its stream may take a network time-out, and the worker parks when it is done.
    Thread->WaitParked(std::chrono::seconds(5), [this, input] {
        return !Busy.load() || Thread->Stop.load() || input->IsOpening();
    });
}

void TAuOutput::Resume() {
    if (!Busy.load()) {
        return;
    }
    Thread->Unpause();
}

void TAuOutput::BlockingRun() {
    if (Busy.exchange(true)) {
        throw EAuException("Component is Busy");
    }
    FWorkerGeneration.store(FRunGeneration.fetch_add(1) + 1);
    try {
        PrepareOutput();
        CanOutput.store(true);
        while (OutputStep(false)) {
        }
    } catch (...) {
        try {
            EndRun();
        } catch (...) {
        }
        Busy.store(false);
        throw;
    }
    EndRun();
}

std::uint64_t TAuOutput::BeginRun() {
    const std::uint64_t generation = FRunGeneration.load();
    FWorkerGeneration.store(generation);
    FStalled.store(false);
    FBufferingProgress.store(0);
    if (TAuInput* input = FInput.load()) {
        // The input's notifications travel as this run's: dropped with it.
        input->SetEventSink([this, generation](const TNotifyEvent& Event) {
            FEventHandler->PostGenericEvent(this, Event, generation);
        });
    }
    return generation;
}

void TAuOutput::FinishRun(TRunEnd End) {
    if (TAuInput* input = FInput.load()) {
        input->SetEventSink(nullptr);
    }
    FStalled.store(false);
    FBufferingProgress.store(0);
    FEndReason.store(End);
}

void TAuOutput::AudioStarted() {
    FBufferingProgress.store(100);
    if (TAuInput* input = FInput.load()) {
        input->_Started();
    }
}

void TAuOutput::ReportStall(bool Stalled, std::int32_t Progress) {
    FBufferingProgress.store(Stalled ? Progress : 100);
    if (FStalled.exchange(Stalled) == Stalled) {
        return;
    }
    if (TBufferingEvent handler = OnBuffering()) {
        FEventHandler->PostGenericEvent(
            this, [handler, Stalled](TComponent* Sender) { handler(Sender, Stalled); },
            FWorkerGeneration.load());
    }
}

bool TAuOutput::IsCurrentRun(std::uint64_t Generation) const {
    return Generation == FRunGeneration.load() && Generation > FStoppedGeneration.load();
}

void TAuOutput::EndRun() {
    if (Busy.load()) {
        CanOutput.store(false);
        ReleaseOutput();
        FStopped.store(false);
        Busy.store(false);
    }
}

void TAuOutput::SetInput(TAuInput* Value) {
    const auto store = [this](TAuInput* input) {
        if (TAuInput* old = FInput.load()) {
            old->RemoveFreeNotification(this);
        }
        FInput.store(input);
        if (input != nullptr) {
            input->FreeNotification(this);
        }
    };
    if (Busy.load()) {
        Stop(false);
        store(Value);
        Run();
    } else {
        store(Value);
    }
}

void TAuOutput::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation == TOperation::opRemove && AComponent != nullptr && AComponent == FInput.load()) {
        // The input is going away: a run over it ends here, and no new run starts without one.
        if (Busy.load()) {
            Stop(false);
        }
        FInput.store(nullptr);
    }
}

TOutputStatus TAuOutput::Status() const {
    if (!Busy.load()) {
        return TOutputStatus::tosIdle;
    }
    return Thread->PauseAskedOrTaken() ? TOutputStatus::tosPaused : TOutputStatus::tosPlaying;
}

std::int32_t TAuOutput::Progress() const {
    TAuInput* input = FInput.load();
    if (input == nullptr) {
        return 0;
    }
    const std::int64_t size = input->Size();
    if (size == -1) {
        return -1;
    }
    if (size == 0) {
        return 0;
    }
    // nearbyint rounds half to even in the default rounding mode.
    const double ratio = static_cast<double>(input->Position()) / static_cast<double>(size);
    return static_cast<std::int32_t>(std::nearbyint(ratio * 100.0));
}

std::int32_t TAuOutput::TimeElapsed() const {
    TAuInput* input = FInput.load();
    if (input == nullptr) {
        return 0;
    }
    const double bytesPerSecond =
        static_cast<double>(input->BitsPerSample() / 8) * input->Channels() * input->SampleRate();
    if (bytesPerSecond == 0) {
        return 0;
    }
    return static_cast<std::int32_t>(
        std::nearbyint(static_cast<double>(input->Position()) / bytesPerSecond));
}

std::int32_t TAuOutput::Delay() const {
    return Thread ? Thread->Delay.load() : 0;
}

void TAuOutput::SetDelay(std::int32_t Value) {
    if (Thread && Value <= 100) {
        Thread->Delay.store(Value);
    }
}

int TAuOutput::ThreadPriority() const {
    return Thread ? Thread->Priority() : 0;
}

void TAuOutput::SetThreadPriority(int Value) {
    if (Thread) {
        Thread->SetPriority(Value);
    }
}

std::string TAuOutput::ExceptionMessage() const {
    const std::lock_guard lock(FMessageCS);
    return FExceptionMessage;
}

void TAuOutput::SetExceptionMessage(std::string Message) {
    const std::lock_guard lock(FMessageCS);
    FExceptionMessage = std::move(Message);
}

void TAuOutput::PostGeneric(const TNotifyEvent& Handler) {
    if (Handler) {
        FEventHandler->PostGenericEvent(this, Handler, FWorkerGeneration.load());
    }
}

TOutputDoneEvent TAuOutput::OnDone() const {
    const std::lock_guard lock(FEventsCS);
    return FOnDone;
}
void TAuOutput::SetOnDone(TOutputDoneEvent Value) {
    const std::lock_guard lock(FEventsCS);
    FOnDone = std::move(Value);
}
TOutputDoneEvent TAuOutput::OnSyncDone() const {
    const std::lock_guard lock(FEventsCS);
    return FOnSyncDone;
}
void TAuOutput::SetOnSyncDone(TOutputDoneEvent Value) {
    const std::lock_guard lock(FEventsCS);
    FOnSyncDone = std::move(Value);
}
TOutputProgressEvent TAuOutput::OnProgress() const {
    const std::lock_guard lock(FEventsCS);
    return FOnProgress;
}
void TAuOutput::SetOnProgress(TOutputProgressEvent Value) {
    const std::lock_guard lock(FEventsCS);
    FOnProgress = std::move(Value);
}
TBufferingEvent TAuOutput::OnBuffering() const {
    const std::lock_guard lock(FEventsCS);
    return FOnBuffering;
}
void TAuOutput::SetOnBuffering(TBufferingEvent Value) {
    const std::lock_guard lock(FEventsCS);
    FOnBuffering = std::move(Value);
}
TThreadExceptionEvent TAuOutput::OnThreadException() const {
    const std::lock_guard lock(FEventsCS);
    return FOnThreadException;
}
void TAuOutput::SetOnThreadException(TThreadExceptionEvent Value) {
    const std::lock_guard lock(FEventsCS);
    FOnThreadException = std::move(Value);
}
