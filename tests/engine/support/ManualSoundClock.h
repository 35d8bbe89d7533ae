// A sound clock that moves only when told: Sleep advances it by the time asked for (and yields),
// Advance moves it from the test. Installed with SetSoundClock, it drives the null device and the
// output's pacing alike, so the timing of a run is exact and independent of the machine's load.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/dsound/DSoundApi.h"
#include "platform/dsound/DSoundClock.h"

class TManualSoundClock final : public TSoundClock {
public:
    static constexpr std::int64_t kTicksPerSecond = 1'000'000;

    std::int64_t Frequency() override { return FNoCounter.load() ? 0 : kTicksPerSecond; }
    std::int64_t Counter() override { return FTicks.load(); }
    std::uint32_t Milliseconds() override {
        return static_cast<std::uint32_t>(FTicks.load() / 1000);
    }
    void Sleep(std::uint32_t milliseconds) override;

    void Advance(std::int64_t microseconds) { FTicks.fetch_add(microseconds); }
    // A frozen clock lets sleeps return without time going by: the device never plays on.
    void SetFrozen(bool frozen) { FFrozen.store(frozen); }
    void SetNoCounter(bool none) { FNoCounter.store(none); }

    // Records the sleeps asked for from now on, in order (recording is off by default, so that
    // a long run does not pile them up).
    void StartRecording();
    std::vector<std::uint32_t> Sleeps();

private:
    std::atomic<std::int64_t> FTicks{1'000'000};
    std::atomic<bool> FNoCounter{false};
    std::atomic<bool> FFrozen{false};
    std::mutex FMutex;
    bool FRecording = false;             // guarded by FMutex
    std::vector<std::uint32_t> FSleeps;  // guarded by FMutex
};

// Installs a clock for the scope of a test and puts the system clock back after it.
class TScopedSoundClock {
public:
    explicit TScopedSoundClock(std::shared_ptr<TSoundClock> clock) {
        SetSoundClock(std::move(clock));
    }
    ~TScopedSoundClock() { SetSoundClock(nullptr); }
    TScopedSoundClock(const TScopedSoundClock&) = delete;
    TScopedSoundClock& operator=(const TScopedSoundClock&) = delete;
};

// Selects a sound backend for the scope of a test.
class TScopedSoundDevice {
public:
    explicit TScopedSoundDevice(const char* spec) { SetSoundDeviceSpec(spec); }
    ~TScopedSoundDevice() { SetSoundDeviceSpec(nullptr); }
    TScopedSoundDevice(const TScopedSoundDevice&) = delete;
    TScopedSoundDevice& operator=(const TScopedSoundDevice&) = delete;
};
