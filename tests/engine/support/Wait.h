// Waiting for a condition that another thread brings about, without a wall-clock assertion: the
// wait gives up only after a generous limit, so that a broken build fails instead of hanging.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include "audio/Synchronize.h"

// Polls `done` (running queued UI calls meanwhile) until it holds; false if it never did.
inline bool WaitUntil(const std::function<bool()>& done,
                      std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) {
            return false;
        }
        CheckSynchronize();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}
