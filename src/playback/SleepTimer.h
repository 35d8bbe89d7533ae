// The sleep timer's arithmetic: given a start, a length in minutes and the time now, how many
// minutes are left, how loud playback may still be while it fades, and when to pause. It holds no
// timer of its own and reads the time from the clock it is given, so that a test can walk it
// through a whole run in an instant. UI thread only.
#pragma once

#include <cstdint>
#include <functional>

class TSleepTimer {
public:
    // Milliseconds on a monotonic clock.
    using TClock = std::function<std::int64_t()>;

    enum class TPhase {
        Off,       // not set, or run out and its pause done
        Counting,  // the minutes run; playback as loud as the listener set it
        Fading,    // the minutes have run out; the volume goes down to silence
        Expired,   // the fade is over: time to pause
    };

    struct TStep {
        TPhase Phase = TPhase::Off;
        int MinutesLeft = 0;        // while Counting: whole minutes, rounded up
        std::int64_t MsToFade = 0;  // while Counting: milliseconds until the fade begins
        double Gain = 1.0;          // the share of the listener's level to play at, 1 down to 0
    };

    // minuteMs: the length of a minute (a test-only setting makes it shorter); the fade lasts
    // half a minute.
    explicit TSleepTimer(TClock clock, std::int64_t minuteMs = 60'000);

    // Starts (or starts again) a run of minutes; 0 or less switches the timer off.
    void Start(int minutes);
    void Stop();
    int Minutes() const { return minutes_; }

    // Where the run stands now. Expired is reported until Stop.
    TStep Poll() const;

    std::int64_t FadeMs() const { return minuteMs_ / 2; }

private:
    TClock clock_;
    std::int64_t minuteMs_;
    int minutes_ = 0;
    std::int64_t startedAt_ = 0;
};
