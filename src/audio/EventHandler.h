// The notification thread shared by every output of the process: it carries the components'
// notifications to the UI thread, so that an engine thread never waits for the UI.
//
// Threads: posters are the outputs' worker threads (and the UI thread); delivery runs on this
// thread, and calls bound for the UI go through Synchronize.
// Locks: CS guards Events, CurrentEvent and BlockedSender only; it is never held while a record is
// delivered, so a poster never waits for a delivery. Order: CS is a leaf lock.
// Run generations: a record posted for an output's run carries the run's generation (0: none);
// it is delivered only while TAuOutput::IsCurrentRun says yes, and that is asked on the thread the
// call runs on (the UI thread for the calls bound there), right before the call (AuOutput.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "audio/AuThreadBase.h"
#include "audio/AuTypes.h"
#include "audio/SyncEvent.h"

class TComponent;
class TAuThread;

// One queued notification. The poster allocates it; the notification thread frees it after
// delivery or when it is cleared.
struct TEventRecord {
    TEventType _type = TEventType::etGeneric;
    TComponent* Sender = nullptr;
    std::int32_t i = 0;
    std::uint64_t Generation = 0;  // the sender's run, for an output's record; 0: always delivered
    // etOnDone: the callback is copied from the output at delivery; Thread is the finished worker.
    TOutputDoneEvent DoneEvent;
    TAuThread* Thread = nullptr;
    TOutputProgressEvent ProgressEvent;  // etOnProgress
    TGenericEvent GenericEvent;          // etGeneric, etNonGUI
};
using PEventRecord = TEventRecord*;

class TEventHandler final : public TAuThreadBase {
public:
    TEventHandler();
    ~TEventHandler() override;

    // With a Generation other than 0 the Sender is a TAuOutput (see the note at the top).
    void PostOnDone(TComponent* Sender, TAuThread* Thread, std::uint64_t Generation);
    void PostOnProgress(TComponent* Sender, TOutputProgressEvent Handler,
                        std::uint64_t Generation = 0);
    void PostGenericEvent(TComponent* Sender, TGenericEvent Handler, std::uint64_t Generation = 0);
    void PostNonGuiEvent(TComponent* Sender, TGenericEvent Handler);
    void ClearEvents(TComponent* Sender);
    void BlockEvents(TComponent* Sender);
    void UnblockEvents(TComponent* Sender);

    // Whether a record of Sender is being delivered right now. A component that is going away
    // waits until this is false, since the delivery still reads it.
    bool IsDelivering(TComponent* Sender);

    // The process's notification thread: the first output counts itself in and creates it, the
    // last one to count itself out ends and frees it.
    static TEventHandler* AddRef();
    static void Release();
    static TEventHandler* Instance();

protected:
    void Execute() override;

private:
    void Post(std::unique_ptr<TEventRecord> record);
    void Deliver(TEventRecord& record);
    // Whether the record's run is still its sender's current run.
    static bool Current(const TEventRecord& record);

    std::deque<std::unique_ptr<TEventRecord>> Events;  // guarded by CS, oldest first
    std::mutex CS;
    TSyncEvent _Evt;                      // "mainevent": something was queued
    PEventRecord CurrentEvent = nullptr;  // guarded by CS
    TComponent* BlockedSender = nullptr;  // guarded by CS
    std::atomic<bool> FFinished{false};   // the body has returned
};
