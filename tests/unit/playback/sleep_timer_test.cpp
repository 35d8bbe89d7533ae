// The sleep timer walked through its runs on a clock the test sets.

#include <gtest/gtest.h>

#include <cstdint>

#include "playback/SleepTimer.h"

namespace {

constexpr std::int64_t kMinute = 60'000;

struct TSleepCase {
    const char* What;
    int Minutes;
    std::int64_t At;  // ms after the start
    TSleepTimer::TPhase Phase;
    int MinutesLeft;
    double Gain;
};

using P = TSleepTimer::TPhase;

TEST(SleepTimerTest, RunsDownFadesAndExpires) {
    const TSleepCase cases[] = {
        {"at the start, all its minutes", 15, 0, P::Counting, 15, 1.0},
        {"a started minute counts whole", 15, 1, P::Counting, 15, 1.0},
        {"one minute gone", 15, kMinute, P::Counting, 14, 1.0},
        {"the last millisecond", 15, 15 * kMinute - 1, P::Counting, 1, 1.0},
        {"run out: the fade begins loud", 15, 15 * kMinute, P::Fading, 0, 1.0},
        {"half the fade", 30, 30 * kMinute + 15'000, P::Fading, 0, 0.5},
        {"the fade's end pauses", 60, 60 * kMinute + 30'000, P::Expired, 0, 0.0},
        {"long after, still expired", 90, 200 * kMinute, P::Expired, 0, 0.0},
    };
    for (const TSleepCase& c : cases) {
        std::int64_t now = 1'000'000;
        TSleepTimer timer([&now] { return now; }, kMinute);
        timer.Start(c.Minutes);
        now += c.At;
        const TSleepTimer::TStep step = timer.Poll();
        EXPECT_EQ(step.Phase, c.Phase) << c.What;
        EXPECT_EQ(step.MinutesLeft, c.MinutesLeft) << c.What;
        EXPECT_DOUBLE_EQ(step.Gain, c.Gain) << c.What;
    }
}

TEST(SleepTimerTest, OffRestartAndBackwardClock) {
    std::int64_t now = 0;
    TSleepTimer timer([&now] { return now; }, kMinute);
    EXPECT_EQ(timer.Poll().Phase, P::Off);

    timer.Start(15);
    now = 14 * kMinute;
    // A new choice counts from its own start, not from the first one.
    timer.Start(30);
    EXPECT_EQ(timer.Poll().MinutesLeft, 30);

    // "Выключен" in the middle of a fade leaves the volume alone from then on.
    now += 30 * kMinute + 10'000;
    ASSERT_EQ(timer.Poll().Phase, P::Fading);
    timer.Stop();
    EXPECT_EQ(timer.Poll().Phase, P::Off);
    EXPECT_DOUBLE_EQ(timer.Poll().Gain, 1.0);

    // A clock that steps back never yields more minutes than were set.
    timer.Start(15);
    now -= kMinute;
    EXPECT_EQ(timer.Poll().MinutesLeft, 15);
    timer.Start(0);
    EXPECT_EQ(timer.Poll().Phase, P::Off);
}

}  // namespace
