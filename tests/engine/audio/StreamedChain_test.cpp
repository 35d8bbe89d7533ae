// The whole pipeline as the main window builds it, streamed input into the DirectSound-style
// output, against a real icecast2 server and the WAV-capturing device with the real clock: what
// reaches the device is read back from the capture.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "audio/DXAudioOut.h"
#include "audio/WMStreamedIn.h"
#include "support/LocalServers.h"
#include "support/ManualSoundClock.h"
#include "support/Wait.h"
#include "support/WavCapture.h"

namespace {

using engine_support::TIcecast;

constexpr int Tone = 440;
constexpr std::uint32_t Rate = TIcecast::Rate;
constexpr std::uint32_t BytesPerSecond = Rate * 4;  // 16-bit stereo

using engine_support::ReadCapture;
using engine_support::TCapture;

// Seconds of sound the device has played into the capture so far.
double CapturedSeconds(const std::string& path) {
    return engine_support::CapturedSeconds(path, BytesPerSecond);
}

// Checks that Samples[From, To) hold the tone at its frequency for the captured rate, every
// period in place: a gap, a repeated or a lost block breaks the spacing of the rising zero
// crossings.
void ExpectSteadyTone(const std::vector<std::int16_t>& Samples, std::size_t From, std::size_t To) {
    ASSERT_LT(From, To);
    ASSERT_LE(To, Samples.size());
    std::vector<double> crossings;
    int peak = 0;
    for (std::size_t i = From; i + 1 < To; ++i) {
        const double a = Samples[i];
        const double b = Samples[i + 1];
        peak = std::max(peak, std::abs(static_cast<int>(Samples[i])));
        if (a < 0 && b >= 0) {
            crossings.push_back(static_cast<double>(i) + a / (a - b));
        }
    }
    EXPECT_GT(peak, 1000) << "the tone is audible";
    ASSERT_GT(crossings.size(), 100u);
    const double measured = (crossings.size() - 1) * Rate / (crossings.back() - crossings.front());
    EXPECT_NEAR(measured, Tone, Tone * 0.002);
    const double period = static_cast<double>(Rate) / Tone;
    for (std::size_t i = 1; i < crossings.size(); ++i) {
        ASSERT_NEAR(crossings[i] - crossings[i - 1], period, 1.5)
            << "broken period at " << crossings[i] / Rate << " s";
    }
}

double RmsDecibels(const std::vector<std::int16_t>& Samples, double FromSecond, double ToSecond) {
    const auto from = static_cast<std::size_t>(FromSecond * Rate);
    const auto to = std::min(Samples.size(), static_cast<std::size_t>(ToSecond * Rate));
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) {
        sum += static_cast<double>(Samples[i]) * Samples[i];
    }
    return 10 * std::log10(sum / static_cast<double>(to - from));
}

class StreamedChain : public testing::Test {
protected:
    static void SetUpTestSuite() {
        Server = std::make_unique<TIcecast>();
        ASSERT_TRUE(Server->AddMount({"/m.mp3", "libmp3lame", "mp3", "audio/mpeg", Tone}));
    }
    static void TearDownTestSuite() { Server.reset(); }

    void SetUp() override {
        // The main window's configuration of the two components.
        In.SetBufferingTime(2);
        In.SetEnableHTTP(true);
        In.SetMaxWaitMilliseconds(10000);
        Out.SetInput(&In);
        Out.SetLatency(170);
        Out.SetPollingInterval(170);
        Out.SetFramesInBuffer(44100);
        Out.SetPrefetchData(true);
    }

    void TearDown() override {
        Out.Stop(false);
        std::error_code ignored;
        std::filesystem::remove(CapturePath, ignored);
    }

    // Names the mount and starts the run, as the playback adapter does: the stream opens on the
    // output's worker.
    void Play(const std::string& Mount) {
        In.SetFileName(Server->Url(Mount));
        Out.Run();
    }

    bool WaitForCapture(double Seconds) {
        return WaitUntil([&] { return CapturedSeconds(CapturePath) >= Seconds; });
    }

    static std::unique_ptr<TIcecast> Server;
    const std::string CapturePath = std::filesystem::temp_directory_path() /
                                    ("volnar-chain-" + std::to_string(::getpid()) + ".wav");
    TScopedSoundDevice Device{("wav:" + CapturePath).c_str()};
    TWMStreamedIn In;
    TDXAudioOut Out;
};

std::unique_ptr<TIcecast> StreamedChain::Server;

TEST_F(StreamedChain, PlaysTheStreamsToneAtItsRateWithoutGaps) {
    Play("/m.mp3");
    ASSERT_TRUE(WaitForCapture(3.5));
    Out.Stop(false);
    EXPECT_EQ(Out.ExceptionMessage(), "");
    EXPECT_EQ(Out.Underruns(), 0u);

    const TCapture capture = ReadCapture(CapturePath);
    EXPECT_EQ(capture.SampleRate, Rate);
    EXPECT_EQ(capture.Channels, 2u);
    EXPECT_EQ(capture.Bits, 16u);
    // Past the decoder's start-up, up to where the stop cut in.
    ExpectSteadyTone(capture.Left, Rate / 2, capture.Left.size() - Rate / 5);
}

// The older way: the UI thread opens the stream (Valid) before the run; the run finds it open.
TEST_F(StreamedChain, AStreamOpenedBeforeTheRunPlaysAsWell) {
    int opened = 0;
    In.SetOnStreamOpened([&](TComponent*) { ++opened; });
    In.SetFileName(Server->Url("/m.mp3"));
    ASSERT_TRUE(In.Valid());
    Out.Run();
    ASSERT_TRUE(WaitForCapture(2.0));
    Out.Stop(false);
    EXPECT_EQ(opened, 1) << "one open, on the UI thread";
    // The tone at its frequency; every period in place is the first test's business (a loaded
    // sanitizer run may make the capture skip).
    const TCapture capture = ReadCapture(CapturePath);
    int crossings = 0;
    for (std::size_t i = Rate / 2; i + 1 < capture.Left.size(); ++i) {
        crossings += capture.Left[i] < 0 && capture.Left[i + 1] >= 0 ? 1 : 0;
    }
    const double seconds = static_cast<double>(capture.Left.size() - Rate / 2) / Rate;
    EXPECT_NEAR(crossings / seconds, Tone, Tone * 0.02);
}

TEST_F(StreamedChain, ADroppedStreamEndsTheRun) {
    ASSERT_TRUE(Server->AddMount({"/drop.mp3", "libmp3lame", "mp3", "audio/mpeg", Tone}));
    std::atomic<int> done{0};
    Out.SetOnDone([&](TComponent*) { ++done; });
    Play("/drop.mp3");
    ASSERT_TRUE(WaitForCapture(1.0));
    ASSERT_EQ(Out.Status(), TOutputStatus::tosPlaying);

    Server->DropMount("/drop.mp3");
    ASSERT_TRUE(WaitUntil([&] { return Out.Status() == TOutputStatus::tosIdle; }));
    EXPECT_EQ(Out.ExceptionMessage(), "");
    EXPECT_TRUE(WaitUntil([&] { return done.load() == 1; }));
    // An end after playing, not a failed open. (FFmpeg 5.1 reports the close of a live HTTP
    // stream as an I/O error: it reads as a drop.)
    EXPECT_TRUE(Out.EndReason() == TRunEnd::reEnded || Out.EndReason() == TRunEnd::reDropped);
    EXPECT_FALSE(In.IsBusy()) << "the end of the run closed the stream";
}

TEST_F(StreamedChain, APauseLongerThanTheRingCountsOneUnderrun) {
    std::atomic<int> underruns{0};
    Out.SetOnUnderrun([&](TComponent*) { ++underruns; });
    Play("/m.mp3");
    ASSERT_TRUE(WaitForCapture(1.0));
    ASSERT_EQ(Out.Underruns(), 0u);

    Out.Pause();
    ASSERT_EQ(Out.Status(), TOutputStatus::tosPaused);
    // Five times the 170 ms ring.
    std::this_thread::sleep_for(std::chrono::milliseconds(850));
    const double resumedAt = CapturedSeconds(CapturePath);
    Out.Resume();
    ASSERT_TRUE(WaitUntil([&] { return underruns.load() == 1; }));
    ASSERT_TRUE(WaitForCapture(resumedAt + 1.0));
    EXPECT_EQ(Out.Underruns(), 1u);
    EXPECT_EQ(Out.Status(), TOutputStatus::tosPlaying);
}

TEST_F(StreamedChain, VolumeScalesWhatIsPlayed) {
    Play("/m.mp3");
    ASSERT_TRUE(WaitForCapture(1.5));
    struct TStep {
        std::int32_t Volume;  // hundredths of a decibel
        double At = 0;        // captured seconds when it was set
    };
    TStep steps[] = {{-600}, {-2000}, {-150}};
    for (TStep& step : steps) {
        step.At = CapturedSeconds(CapturePath);
        Out.SetVolume(step.Volume);
        ASSERT_TRUE(WaitForCapture(step.At + 1.0));
    }
    Out.Stop(false);

    const TCapture capture = ReadCapture(CapturePath);
    double previousLevel = RmsDecibels(capture.Left, steps[0].At - 0.8, steps[0].At - 0.1);
    std::int32_t previousVolume = 0;
    for (const TStep& step : steps) {
        // The capture thread may have rendered up to a quarter of a second ahead of its file.
        const double level = RmsDecibels(capture.Left, step.At + 0.3, step.At + 0.9);
        EXPECT_NEAR(level - previousLevel, (step.Volume - previousVolume) / 100.0, 0.1)
            << "from " << previousVolume << " to " << step.Volume;
        previousLevel = level;
        previousVolume = step.Volume;
    }
}

}  // namespace
