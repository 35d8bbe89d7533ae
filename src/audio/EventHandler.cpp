// Threads and locks: see EventHandler.h (CS is a leaf lock, never held during a delivery).
#include "audio/EventHandler.h"

#include <chrono>
#include <thread>

#include "audio/AuOutput.h"
#include "audio/AuThread.h"
#include "audio/Synchronize.h"
#include "platform/os/ThreadName.h"

namespace {

// Guards the process's instance and its count of outputs.
std::mutex& InstanceMutex() {
    static std::mutex m;
    return m;
}
TEventHandler* gInstance = nullptr;  // guarded by InstanceMutex()
int gUsers = 0;                      // guarded by InstanceMutex()

}  // namespace

TEventHandler::TEventHandler() {
    Start();
}

TEventHandler::~TEventHandler() {
    Terminate();
    _Evt.SetEvent();
    WaitFor();
}

TEventHandler* TEventHandler::AddRef() {
    const std::lock_guard lock(InstanceMutex());
    if (gUsers++ == 0) {
        gInstance = new TEventHandler();  // freed by the last Release
    }
    return gInstance;
}

void TEventHandler::Release() {
    TEventHandler* last = nullptr;
    {
        const std::lock_guard lock(InstanceMutex());
        if (gUsers == 0 || --gUsers != 0) {
            return;
        }
        last = gInstance;
        gInstance = nullptr;
    }
    // Outside the lock: a delivery waiting for the UI thread is served while the thread ends.
    last->Terminate();
    last->_Evt.SetEvent();
    if (IsMainThread()) {
        while (!last->FFinished.load()) {
            CheckSynchronize();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    delete last;
}

TEventHandler* TEventHandler::Instance() {
    const std::lock_guard lock(InstanceMutex());
    return gInstance;
}

void TEventHandler::Post(std::unique_ptr<TEventRecord> record) {
    {
        const std::lock_guard lock(CS);
        if (record->Sender == BlockedSender) {
            return;
        }
        if (record->_type == TEventType::etNonGUI) {
            Events.push_front(std::move(record));
        } else {
            Events.push_back(std::move(record));
        }
    }
    _Evt.SetEvent();
}

void TEventHandler::PostOnDone(TComponent* Sender, TAuThread* Thread, std::uint64_t Generation) {
    auto record = std::make_unique<TEventRecord>();
    record->_type = TEventType::etOnDone;
    record->Sender = Sender;
    record->Thread = Thread;
    record->Generation = Generation;
    Post(std::move(record));
}

void TEventHandler::PostOnProgress(TComponent* Sender, TOutputProgressEvent Handler,
                                   std::uint64_t Generation) {
    auto record = std::make_unique<TEventRecord>();
    record->_type = TEventType::etOnProgress;
    record->Sender = Sender;
    record->ProgressEvent = std::move(Handler);
    record->Generation = Generation;
    Post(std::move(record));
}

void TEventHandler::PostGenericEvent(TComponent* Sender, TGenericEvent Handler,
                                     std::uint64_t Generation) {
    auto record = std::make_unique<TEventRecord>();
    record->_type = TEventType::etGeneric;
    record->Sender = Sender;
    record->GenericEvent = std::move(Handler);
    record->Generation = Generation;
    Post(std::move(record));
}

void TEventHandler::PostNonGuiEvent(TComponent* Sender, TGenericEvent Handler) {
    auto record = std::make_unique<TEventRecord>();
    record->_type = TEventType::etNonGUI;
    record->Sender = Sender;
    record->GenericEvent = std::move(Handler);
    Post(std::move(record));
}

void TEventHandler::ClearEvents(TComponent* Sender) {
    std::deque<std::unique_ptr<TEventRecord>> dropped;  // freed outside the lock
    const std::lock_guard lock(CS);
    for (auto it = Events.begin(); it != Events.end();) {
        if ((*it)->Sender == Sender) {
            dropped.push_back(std::move(*it));
            it = Events.erase(it);
        } else {
            ++it;
        }
    }
}

void TEventHandler::BlockEvents(TComponent* Sender) {
    const std::lock_guard lock(CS);
    BlockedSender = Sender;
}

void TEventHandler::UnblockEvents(TComponent*) {
    const std::lock_guard lock(CS);
    BlockedSender = nullptr;
}

bool TEventHandler::IsDelivering(TComponent* Sender) {
    const std::lock_guard lock(CS);
    return CurrentEvent != nullptr && CurrentEvent->Sender == Sender;
}

void TEventHandler::Execute() {
    NameThisThread("volnar-events");
    while (!Terminated()) {
        for (;;) {
            std::unique_ptr<TEventRecord> record;
            {
                const std::lock_guard lock(CS);
                if (Events.empty()) {
                    break;
                }
                record = std::move(Events.front());
                Events.pop_front();
                CurrentEvent = record.get();
            }
            try {
                Deliver(*record);
            } catch (...) {
                // A handler's failure is the handler's; the other notifications still go out.
            }
            const std::lock_guard lock(CS);
            CurrentEvent = nullptr;
        }
        // Every post and the end signal the event: no timeout, so an idle engine never wakes.
        _Evt.WaitFor();
    }
    FFinished.store(true);
}

bool TEventHandler::Current(const TEventRecord& record) {
    return record.Generation == 0 ||
           static_cast<const TAuOutput*>(record.Sender)->IsCurrentRun(record.Generation);
}

void TEventHandler::Deliver(TEventRecord& record) {
    switch (record._type) {
        case TEventType::etOnDone: {
            // The done notification waits until the worker has parked, so that OnDone sees the
            // output idle. A worker being shut down never parks again; one that went on to a
            // newer run parks only after that, and this run's OnDone is not delivered then.
            while (!record.Thread->Sleeping.load() && !record.Thread->Terminated() &&
                   !Terminated() && Current(record)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            auto* output = static_cast<TAuOutput*>(record.Sender);
            record.DoneEvent = output->OnDone();
            if (record.DoneEvent && record.Thread->DoNotify.load()) {
                Synchronize([&record] {
                    if (Current(record)) {
                        record.DoneEvent(record.Sender);
                    }
                });
            }
            break;
        }
        case TEventType::etNonGUI:
            if (record.GenericEvent && Current(record)) {
                record.GenericEvent(record.Sender);
            }
            break;
        case TEventType::etOnProgress:
            if (record.ProgressEvent) {
                Synchronize([&record] {
                    if (Current(record)) {
                        record.ProgressEvent(record.Sender);
                    }
                });
            }
            break;
        case TEventType::etGeneric:
            if (record.GenericEvent) {
                Synchronize([&record] {
                    if (Current(record)) {
                        record.GenericEvent(record.Sender);
                    }
                });
            }
            break;
    }
}
