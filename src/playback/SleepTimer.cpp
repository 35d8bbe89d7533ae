/*
 * Start records the clock reading and minute count; each Poll derives the phase from elapsed time,
 * needing no timer.
 */
#include "playback/SleepTimer.h"

#include <algorithm>
#include <utility>

TSleepTimer::TSleepTimer(TClock clock, std::int64_t minuteMs)
    : clock_(std::move(clock)), minuteMs_(std::max<std::int64_t>(minuteMs, 2)) {}

void TSleepTimer::Start(int minutes) {
    minutes_ = std::max(minutes, 0);
    startedAt_ = clock_();
}

void TSleepTimer::Stop() {
    minutes_ = 0;
}

TSleepTimer::TStep TSleepTimer::Poll() const {
    TStep step;
    if (minutes_ == 0) {
        return step;
    }
    // A clock reading before the start counts as just started.
    const std::int64_t elapsed = std::max<std::int64_t>(clock_() - startedAt_, 0);
    const std::int64_t length = minutes_ * minuteMs_;
    if (elapsed < length) {
        step.Phase = TPhase::Counting;
        // Rounded up: 90000 ms left of 60000 ms minutes gives 2.
        step.MinutesLeft = static_cast<int>((length - elapsed + minuteMs_ - 1) / minuteMs_);
        step.MsToFade = length - elapsed;
        return step;
    }
    const std::int64_t faded = elapsed - length;
    if (faded < FadeMs()) {
        step.Phase = TPhase::Fading;
        // Linear: 15000 ms into a 30000 ms fade gives 0.5.
        step.Gain = 1.0 - static_cast<double>(faded) / static_cast<double>(FadeMs());
        return step;
    }
    step.Phase = TPhase::Expired;
    step.Gain = 0.0;
    return step;
}
