/*
 * Provides the system sound clock and a replaceable installed clock, and forwards the
 * Windows-style timing calls to whichever clock is installed at the moment of each call. The
 * installed clock starts as the shared system clock and is read and replaced under one mutex.
 */
#include "platform/dsound/DSoundClock.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace {

class TSystemSoundClock final : public TSoundClock {
public:
    // One tick per nanosecond, matching Counter.
    std::int64_t Frequency() override { return 1'000'000'000; }
    std::int64_t Counter() override {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    std::uint32_t Milliseconds() override {
        // Truncated to 32 bits, so the value wraps after about 49.7 days.
        return static_cast<std::uint32_t>(Counter() / 1'000'000);
    }
    void Sleep(std::uint32_t milliseconds) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
};

std::mutex& ClockMutex() {
    static std::mutex m;
    return m;
}

std::shared_ptr<TSoundClock>& InstalledClock() {
    static std::shared_ptr<TSoundClock> clock = SystemSoundClock();
    return clock;
}

}  // namespace

std::shared_ptr<TSoundClock> SystemSoundClock() {
    static const std::shared_ptr<TSoundClock> clock = std::make_shared<TSystemSoundClock>();
    return clock;
}

void SetSoundClock(std::shared_ptr<TSoundClock> clock) {
    const std::lock_guard lock(ClockMutex());
    // Null restores the one shared system clock.
    InstalledClock() = clock ? std::move(clock) : SystemSoundClock();
}

std::shared_ptr<TSoundClock> CurrentSoundClock() {
    const std::lock_guard lock(ClockMutex());
    return InstalledClock();
}

bool QueryPerformanceFrequency(std::int64_t* lpFrequency) {
    const std::int64_t f = CurrentSoundClock()->Frequency();
    *lpFrequency = f;
    // False only when the clock reports a frequency of zero.
    return f != 0;
}

bool QueryPerformanceCounter(std::int64_t* lpPerformanceCount) {
    *lpPerformanceCount = CurrentSoundClock()->Counter();
    return true;
}

std::uint32_t timeGetTime() {
    return CurrentSoundClock()->Milliseconds();
}

void Sleep(std::uint32_t dwMilliseconds) {
    CurrentSoundClock()->Sleep(dwMilliseconds);
}
