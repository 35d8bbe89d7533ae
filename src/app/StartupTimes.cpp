/*
 * Prints a start-up step with its monotonic time in milliseconds to standard error, but only when
 * VOLNAR_STARTUP_TIMES is set.
 */
#include "app/StartupTimes.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

void StartupStamp(const char* step) {
    // The environment is read at the first call only.
    static const bool on = std::getenv("VOLNAR_STARTUP_TIMES") != nullptr;
    if (!on) {
        return;
    }
    // steady_clock is CLOCK_MONOTONIC on Linux.
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    const double ms = std::chrono::duration<double, std::milli>(now).count();
    std::fprintf(stderr, "startup-time: %s %.3f\n", step, ms);
    std::fflush(stderr);
}
