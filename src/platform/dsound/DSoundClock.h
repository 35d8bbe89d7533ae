// The time sources the output paces itself by, shaped like the Windows calls it uses: the
// performance counter, a millisecond clock and Sleep. The null device plays by the same clock,
// so a test that installs a clock of its own controls both the player and the output.
//
// Threads: any. The installed clock is read under an internal mutex; the clock itself must be
// thread-safe.
#pragma once

#include <cstdint>
#include <memory>

class TSoundClock {
public:
    virtual ~TSoundClock() = default;
    // Ticks per second of Counter; 0 means there is no performance counter.
    virtual std::int64_t Frequency() = 0;
    virtual std::int64_t Counter() = 0;
    virtual std::uint32_t Milliseconds() = 0;
    virtual void Sleep(std::uint32_t milliseconds) = 0;
};

// The monotonic clock of the system, in nanoseconds.
std::shared_ptr<TSoundClock> SystemSoundClock();

// Replaces the clock for everything created from now on (nullptr restores the system clock).
void SetSoundClock(std::shared_ptr<TSoundClock> clock);
std::shared_ptr<TSoundClock> CurrentSoundClock();

bool QueryPerformanceFrequency(std::int64_t* lpFrequency);
bool QueryPerformanceCounter(std::int64_t* lpPerformanceCount);
std::uint32_t timeGetTime();
void Sleep(std::uint32_t dwMilliseconds);
