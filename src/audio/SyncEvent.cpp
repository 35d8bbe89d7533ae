/*
 * Keeps the signal as a flag guarded by the mutex, with the condition variable only for waking, so
 * a SetEvent that comes before the wait is not lost.
 */
#include "audio/SyncEvent.h"

void TSyncEvent::SetEvent() {
    {
        const std::lock_guard lock(FMutex);
        FSignalled = true;
    }
    if (FManualReset) {
        FChanged.notify_all();
    } else {
        FChanged.notify_one();
    }
}

void TSyncEvent::ResetEvent() {
    const std::lock_guard lock(FMutex);
    FSignalled = false;
}

bool TSyncEvent::WaitFor(std::uint32_t milliseconds) {
    std::unique_lock lock(FMutex);
    const auto signalled = [this] { return FSignalled; };
    if (milliseconds == INFINITE) {
        FChanged.wait(lock, signalled);
    } else if (!FChanged.wait_for(lock, std::chrono::milliseconds(milliseconds), signalled)) {
        return false;
    }
    // Auto-reset: the waiter that wakes clears the flag, so one SetEvent lets one wait through.
    if (!FManualReset) {
        FSignalled = false;
    }
    return true;
}
