// An event in the Windows sense: signalled / clear, auto-reset (one waiter takes the signal) or
// manual-reset. The engine's threads park and wake on these instead of spinning.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class TSyncEvent {
public:
    static constexpr std::uint32_t INFINITE = 0xFFFFFFFFu;

    explicit TSyncEvent(bool manualReset = false, bool initialState = false)
        : FManualReset(manualReset), FSignalled(initialState) {}

    void SetEvent();
    void ResetEvent();
    // True when the event was signalled within the time; an auto-reset event is cleared by it.
    bool WaitFor(std::uint32_t milliseconds = INFINITE);

private:
    const bool FManualReset;
    std::mutex FMutex;
    std::condition_variable FChanged;
    bool FSignalled;  // guarded by FMutex
};
