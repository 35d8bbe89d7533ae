// The DirectSound-style output over the null device and a clock the test drives: ring sizing and
// formats, the drain, a device that plays late or is lost, underflows after a long pause, the
// volume, the devices.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "audio/AuException.h"
#include "audio/DXAudioOut.h"
#include "support/ManualSoundClock.h"
#include "support/ToneInput.h"
#include "support/Wait.h"

namespace {

class DXAudioOut : public ::testing::Test {
protected:
    // Each test gets its own manual clock and the "null" device through these scoped members, so
    // sleeps can be recorded and time advanced by hand.
    std::shared_ptr<TManualSoundClock> clock = std::make_shared<TManualSoundClock>();
    TScopedSoundClock scopedClock{clock};
    TScopedSoundDevice scopedDevice{"null"};

    static bool Idle(TDXAudioOut& out) { return out.Status() == TOutputStatus::tosIdle; }
};

TEST_F(DXAudioOut, LatencySizesTheRingAndThePolling) {
    struct TCase {
        std::uint32_t Latency, Rate, FramesIn, PollingIn;
        std::uint32_t Frames, Polling, RingBytes, LatencyAfter;
    };
    // At a latency above 0, frames are rate * latency / 1000 and polling is latency / 3, and
    // FramesIn and PollingIn are ignored. For example, 170 ms at 44100 Hz gives 7497 frames, 29988
    // bytes and 56 ms polling. A latency of 5 is raised to 10 (441 frames, 3 ms). A latency of 0
    // takes 2000 frames and 40 ms as given (8000 bytes).
    const TCase cases[] = {
        {170, 44100, 44100, 170, 7497, 56, 29988, 170},
        {170, 48000, 44100, 170, 8160, 56, 32640, 170},
        {5, 44100, 44100, 170, 441, 3, 1764, 10},
        {0, 44100, 2000, 40, 2000, 40, 8000, 0},
    };
    for (const TCase& c : cases) {
        TToneInput input({2, c.Rate, 16}, 4 * 1000);
        TDXAudioOut out;
        out.SetInput(&input);
        out.SetLatency(c.Latency);
        out.SetFramesInBuffer(c.FramesIn);
        out.SetPollingInterval(c.PollingIn);
        out.Run();
        ASSERT_TRUE(WaitUntil([&] { return Idle(out); }));
        EXPECT_EQ(out.ExceptionMessage(), "");
        EXPECT_EQ(out.FramesInBuffer(), c.Frames) << c.Latency << " ms at " << c.Rate;
        EXPECT_EQ(out.PollingInterval(), c.Polling);
        EXPECT_EQ(out.RingBytes(), static_cast<std::int32_t>(c.RingBytes));
        EXPECT_EQ(out.Latency(), c.LatencyAfter);
    }
}

TEST_F(DXAudioOut, FormatOfTheRing) {
    struct TCase {
        TToneFormat Format;
        float Speed;
        std::uint16_t Tag;
        std::uint32_t Mask, DeviceRate;
        std::uint8_t Silence;
    };
    // Two channels of 16 bits and one channel of 8 bits stay plain PCM; more channels or 24 and 32
    // bits use the extensible form with cbSize 22. Eight-bit silence is 128. A speed of 1.5 opens
    // the device at 44100 * 1.5 = 66150 Hz.
    const TCase cases[] = {
        {{2, 44100, 16}, 1.0f, WAVE_FORMAT_PCM, 0, 44100, 0},
        {{1, 22050, 8}, 1.0f, WAVE_FORMAT_PCM, 0, 22050, 128},
        {{6, 48000, 16}, 1.0f, WAVE_FORMAT_EXTENSIBLE, 0x3F, 48000, 0},
        {{2, 48000, 24}, 1.0f, WAVE_FORMAT_EXTENSIBLE, 3, 48000, 0},
        {{4, 44100, 16}, 1.0f, WAVE_FORMAT_EXTENSIBLE, 0, 44100, 0},
        {{8, 44100, 32}, 1.0f, WAVE_FORMAT_EXTENSIBLE, 0xFF, 44100, 0},
        {{2, 44100, 16}, 1.5f, WAVE_FORMAT_PCM, 0, 66150, 0},
    };
    for (const TCase& c : cases) {
        TToneInput input(c.Format, c.Format.Channels * c.Format.BitsPerSample / 8 * 100);
        TDXAudioOut out;
        out.SetInput(&input);
        out.SetSpeedFactor(c.Speed);
        out.Run();
        ASSERT_TRUE(WaitUntil([&] { return Idle(out); }));
        ASSERT_EQ(out.ExceptionMessage(), "");
        const WAVEFORMATEX& f = out.RunFormat();
        EXPECT_EQ(f.wFormatTag, c.Tag) << c.Format.Channels << "x" << c.Format.BitsPerSample;
        EXPECT_EQ(f.dwChannelMask, c.Mask);
        EXPECT_EQ(f.nSamplesPerSec, c.DeviceRate);
        EXPECT_EQ(f.nBlockAlign, c.Format.Channels * c.Format.BitsPerSample / 8);
        EXPECT_EQ(f.nAvgBytesPerSec, c.DeviceRate * f.nBlockAlign);
        EXPECT_EQ(f.cbSize, c.Tag == WAVE_FORMAT_EXTENSIBLE ? 22 : 0);
        EXPECT_EQ(out.SilenceByte(), c.Silence);
    }
}

TEST_F(DXAudioOut, DrainOnlyForARingOfHalfASecondOrMore) {
    struct TCase {
        std::uint32_t Latency;
        std::size_t DrainSleeps;
    };
    for (const TCase c : {TCase{170, 0}, TCase{1000, 10}, TCase{1600, 20}}) {
        TToneInput input({2, 44100, 16}, 44100 * 4 * 3);
        TDXAudioOut out;
        out.SetInput(&input);
        out.SetLatency(c.Latency);
        clock->StartRecording();
        out.Run();
        ASSERT_TRUE(WaitUntil([&] { return Idle(out); }));
        const std::vector<std::uint32_t> sleeps = clock->Sleeps();
        // Counting from the end, the distance to the last sleep that is not 100 ms gives the
        // number of trailing 100 ms drain sleeps: none for a 170 ms ring, 10 for 1000 ms and 20
        // for 1600 ms.
        const auto lastPoll = std::find_if(sleeps.rbegin(), sleeps.rend(),
                                           [](std::uint32_t ms) { return ms != 100; });
        EXPECT_EQ(static_cast<std::size_t>(lastPoll - sleeps.rbegin()), c.DrainSleeps)
            << "latency " << c.Latency;
        EXPECT_EQ(input.Flushes.load(), 1);
    }
}

// A sound server starts a new stream when its sink is ready, seconds after the device opened at
// times: a full ring on a device that answers is waited for, and plays once the device does.
TEST_F(DXAudioOut, ADeviceThatHasNotBegunToPlayIsWaitedFor) {
    // With the clock frozen, the play cursor does not move and the ring stays full from the first
    // fill. The test then expects more than 40 polls without a failure, and reading resumes once
    // the clock runs again.
    clock->SetFrozen(true);  // the device does not play yet: the ring stays full
    TToneInput input({2, 44100, 16}, -1);
    TDXAudioOut out;
    out.SetInput(&input);
    out.SetLatency(170);
    std::atomic<int> failures{0};
    out.SetOnThreadException([&](TComponent*) { ++failures; });
    clock->StartRecording();
    out.Run();
    ASSERT_TRUE(WaitUntil([&] { return clock->Sleeps().size() > 40; }));
    EXPECT_FALSE(Idle(out));
    // The input's position equal to one ring's bytes shows that exactly the first fill was read
    // and nothing since.
    EXPECT_EQ(input.Position(), out.RingBytes());  // the first fill, nothing since
    clock->SetFrozen(false);
    EXPECT_TRUE(WaitUntil([&] { return input.Position() > 4 * out.RingBytes(); }));
    out.Stop(false);
    EXPECT_EQ(out.ExceptionMessage(), "");
    EXPECT_EQ(failures.load(), 0);
}

TEST_F(DXAudioOut, SeventeenthPollOfALostDeviceEndsTheRun) {
    const TScopedSoundDevice lost("null-lost");  // gone once started
    TToneInput input({2, 44100, 16}, -1);
    TDXAudioOut out;
    out.SetInput(&input);
    out.SetLatency(170);
    std::atomic<int> failures{0};
    out.SetOnThreadException([&](TComponent*) { ++failures; });
    clock->StartRecording();
    out.Run();
    ASSERT_TRUE(WaitUntil([&] { return Idle(out); }));
    EXPECT_EQ(out.ExceptionMessage(), "Audio output error");
    // Seventeen polls, each at 170 / 3 = 56 ms, pass before the run ends with "Audio output
    // error", and OnThreadException fires once.
    EXPECT_EQ(clock->Sleeps(), std::vector<std::uint32_t>(17, 56));
    EXPECT_TRUE(WaitUntil([&] { return failures.load() == 1; }));
}

TEST_F(DXAudioOut, PauseLongerThanTheRingCountsOneUnderrun) {
    TToneInput input({2, 44100, 16}, -1);
    TDXAudioOut out;
    out.SetInput(&input);
    out.SetLatency(170);
    // Prefetch is off for this test. Reading three rings' worth of bytes without an underrun shows
    // that a ring topped up in time never underflows.
    out.SetPrefetchData(false);
    std::atomic<int> underrunEvents{0};
    out.SetOnUnderrun([&](TComponent*) { ++underrunEvents; });
    out.Run();
    ASSERT_TRUE(WaitUntil([&] { return input.BytesRead.load() > 29988 * 3; }));
    EXPECT_EQ(out.Underruns(), 0u) << "a ring topped up in time never underflows";

    out.Pause();
    ASSERT_EQ(out.Status(), TOutputStatus::tosPaused);
    // Two seconds pass on the manual clock during the pause, far beyond the 170 ms ring, yet after
    // Resume exactly one underrun is counted and one OnUnderrun arrives.
    clock->Advance(2'000'000);  // two seconds: the ring is 170 ms
    const std::int64_t before = input.BytesRead.load();
    out.Resume();
    ASSERT_TRUE(WaitUntil([&] { return out.Underruns() == 1u; }));
    ASSERT_TRUE(WaitUntil([&] { return input.BytesRead.load() > before + 29988 * 3; }));
    EXPECT_EQ(out.Underruns(), 1u);
    EXPECT_TRUE(WaitUntil([&] { return underrunEvents.load() == 1; }));
    out.Stop(false);
}

TEST_F(DXAudioOut, VolumeBeforeAndDuringARun) {
    TToneInput input({2, 44100, 16}, -1);
    TDXAudioOut out;
    out.SetInput(&input);
    out.SetVolume(-600);
    EXPECT_EQ(out.Volume(), -600) << "kept for the next run";
    // Hold stalls the first read, so the ring exists before any data; Volume read at that point
    // must still give the -600 set before Run.
    input.Hold = true;
    out.Run();
    // The ring exists but the first fill has not come: reading must not lose the level.
    ASSERT_TRUE(WaitUntil([&] { return input.Waiting.load(); }));
    EXPECT_EQ(out.Volume(), -600);
    input.Hold = false;
    ASSERT_TRUE(WaitUntil([&] { return input.BytesRead.load() > 29988; }));
    EXPECT_EQ(out.Volume(), -600);
    out.SetVolume(-2000);
    EXPECT_EQ(out.Volume(), -2000);
    // Levels above 0 or below -10000 are not taken, and the last accepted level stays; it also
    // outlives the run.
    out.SetVolume(50);  // rejected by the device: the level stays
    EXPECT_EQ(out.Volume(), -2000);
    out.SetVolume(-10001);
    EXPECT_EQ(out.Volume(), -2000);
    out.Stop(false);
    EXPECT_EQ(out.Volume(), -2000) << "the level survives the end of the run";
}

TEST_F(DXAudioOut, DeviceChecks) {
    {
        TScopedSoundDevice many("null:20");
        TDXAudioOut out;
        // With the spec "null:20", DeviceCount stops at 16, and the first two entries have
        // different GUIDs.
        EXPECT_EQ(out.DeviceCount(), 16);
        EXPECT_EQ(out.DeviceList().dinfo[0].guid, GUID{});
        EXPECT_NE(out.DeviceList().dinfo[1].guid, GUID{});
    }
    struct TCase {
        const char* Spec;
        std::int32_t Device;
        const char* Message;
    };
    // Device 1 on "null" and any device with no sound device at all fail with "Invalid device
    // number", while device 2 on "null:3" plays. In every case the input is released.
    const TCase cases[] = {
        {"null", 1, "Invalid device number"},
        {"none-such", 0, "Invalid device number"},  // no sound device at all
        {"null:3", 2, ""},
        {"wav:/nonexistent-dir/x.wav", 0, "Failed to create DirectSound buffer80004005"},
    };
    for (const TCase& c : cases) {
        TScopedSoundDevice device(c.Spec);
        TToneInput input({2, 44100, 16}, 4 * 100);
        TDXAudioOut out;
        out.SetInput(&input);
        out.SetDeviceNumber(c.Device);
        out.Run();
        ASSERT_TRUE(WaitUntil([&] { return Idle(out); }));
        EXPECT_EQ(out.ExceptionMessage(), c.Message) << c.Spec;
        EXPECT_FALSE(input.IsBusy()) << "the input is released either way";
    }
}

TEST_F(DXAudioOut, AbortStopsAtOnceAndTheNextRunPlaysAgain) {
    TToneInput input({2, 44100, 16}, -1);
    TDXAudioOut out;
    out.SetInput(&input);
    for (int i = 0; i < 200; ++i) {
        out.Run();
        // Even cycles pause before stopping, so Stop(false) is exercised from both Playing and
        // Paused; 200 cycles must give 200 Inits and 200 Flushes.
        if (i % 2 == 0) {
            out.Pause();
        }
        out.Stop(false);
        ASSERT_TRUE(Idle(out));
    }
    EXPECT_EQ(input.Inits.load(), 200);
    EXPECT_EQ(input.Flushes.load(), 200);
}

}  // namespace
