/*
 * Implements the manual clock's sleeping and its record of sleeps. A sleep is logged under the
 * mutex only while recording, and then it advances the ticks unless the clock is frozen, at a
 * thousand ticks per millisecond.
 */
#include "support/ManualSoundClock.h"

#include <thread>

#include "platform/dsound/DSoundApi.h"

void TManualSoundClock::Sleep(std::uint32_t milliseconds) {
    {
        const std::lock_guard lock(FMutex);
        if (FRecording) {
            FSleeps.push_back(milliseconds);
        }
    }
    if (!FFrozen.load()) {
        FTicks.fetch_add(static_cast<std::int64_t>(milliseconds) * 1000);
    }
    std::this_thread::yield();
}

std::vector<std::uint32_t> TManualSoundClock::Sleeps() {
    const std::lock_guard lock(FMutex);
    return FSleeps;
}

void TManualSoundClock::StartRecording() {
    const std::lock_guard lock(FMutex);
    FSleeps.clear();
    FRecording = true;
}
