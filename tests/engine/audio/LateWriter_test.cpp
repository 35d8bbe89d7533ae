// The output on the WAV-capturing device with the real clock, its writer coming back later than
// the ring lasts, as on a busy machine. The device must play the input's audio in order, with
// silence where the writer was late: never the ring's old audio again, and nothing written behind
// the play cursor that would sound a pass later. The input counts its frames, so a replayed or
// reordered piece shows in the capture as a step back.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "audio/AuInput.h"
#include "audio/DXAudioOut.h"
#include "support/ManualSoundClock.h"
#include "support/Wait.h"
#include "support/WavCapture.h"

namespace {

using std::chrono::milliseconds;

constexpr std::uint32_t Rate = 8000;
constexpr std::uint32_t RingFrames = Rate / 10;  // 100 ms
constexpr std::int32_t Period = 32767;           // the counter runs 1 .. Period, then 1 again

// Endless mono 16-bit frames numbered 1, 2, 3 ... (never 0, the device's silence). While Hold is
// set a read waits, and so does the writer that asked for it.
class TCounterInput final : public TAuStreamedInput {
public:
    std::atomic<bool> Hold{false};
    std::atomic<bool> Waiting{false};

protected:
    std::uint32_t GetBitsPerSample() override { return 16; }
    std::uint32_t GetChannels() override { return 1; }
    std::uint32_t GetSampleRate() override { return Rate; }
    bool SeekSource(std::int64_t) override { return false; }
    void InitSource() override {
        Busy = true;
        FPosition = 0;
        FSize = -1;
        FSampleSize = 2;
        FNext = 0;
    }
    void FlushSource() override { Busy = false; }
    void ReadSource(void*& Buffer, std::uint32_t& Bytes) override {
        while (Hold.load()) {
            Waiting = true;
            std::this_thread::sleep_for(milliseconds(1));
        }
        Waiting = false;
        const std::uint32_t frames = std::min<std::uint32_t>(Bytes / 2, FPiece.size());
        for (std::uint32_t i = 0; i < frames; ++i) {
            FPiece[i] = static_cast<std::int16_t>(1 + FNext % Period);
            ++FNext;
        }
        Buffer = FPiece.data();
        Bytes = frames * 2;
    }

private:
    std::vector<std::int16_t> FPiece = std::vector<std::int16_t>(256);  // guarded by DataCS
    std::int64_t FNext = 0;                                             // guarded by DataCS
};

// How the sounding frames of a capture follow each other: each should be a later frame of the
// input than the one before it (the counter's wrap taken into account).
struct TOrder {
    std::size_t Sounding = 0;
    std::size_t StepsBack = 0;  // a frame that was played before, or that comes too late
    std::size_t FirstStepBack = 0;
    std::size_t SilentRuns = 0;  // runs of silence after the first sound
};

TOrder ReadOrder(const std::vector<std::int16_t>& samples) {
    TOrder order;
    std::int32_t previous = 0;
    bool silent = false;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const std::int32_t s = samples[i];
        if (s == 0) {
            silent = true;
            continue;
        }
        if (previous != 0) {
            order.SilentRuns += silent ? 1 : 0;
            const std::int32_t step = ((s - previous) % Period + Period) % Period;
            if (step == 0 || step > Period / 2) {
                if (order.StepsBack++ == 0) {
                    order.FirstStepBack = i;
                }
            }
        }
        silent = false;
        previous = s;
        ++order.Sounding;
    }
    return order;
}

class LateWriter : public testing::Test {
protected:
    void SetUp() override {
        Out.SetInput(&In);
        Out.SetLatency(0);
        Out.SetFramesInBuffer(RingFrames);
        Out.SetPrefetchData(true);
    }
    void TearDown() override {
        In.Hold = false;
        Out.Stop(false);
        std::error_code ignored;
        std::filesystem::remove(CapturePath, ignored);
    }

    // Stops the output and reads the captured signal's order, which must never step back.
    TOrder StopAndReadOrder() {
        Out.Stop(false);
        const engine_support::TCapture capture = engine_support::ReadCapture(CapturePath);
        EXPECT_EQ(capture.SampleRate, Rate);
        const TOrder order = ReadOrder(capture.Left);
        EXPECT_EQ(order.StepsBack, 0u) << "the first at " << order.FirstStepBack / double(Rate)
                                       << " s of " << capture.Left.size() / double(Rate) << " s";
        return order;
    }

    double Captured() const { return engine_support::CapturedSeconds(CapturePath, Rate * 2); }

    const std::string CapturePath = (std::filesystem::temp_directory_path() /
                                     ("volnar-late-writer-" + std::to_string(::getpid()) + ".wav"))
                                        .string();
    const std::string Spec = "wav:" + CapturePath;
    TScopedSoundDevice Device{Spec.c_str()};
    TCounterInput In;
    TDXAudioOut Out;
};

// Held up once for several passes of the ring, then on time again.
TEST_F(LateWriter, HeldUpOnceThenPlaysOnInOrder) {
    Out.SetPollingInterval(30);
    Out.Run();
    ASSERT_TRUE(WaitUntil([&] { return Captured() > 0.5; }));
    In.Hold = true;
    ASSERT_TRUE(WaitUntil([&] { return In.Waiting.load(); }));
    const double heldAt = Captured();
    ASSERT_TRUE(WaitUntil([&] { return Captured() > heldAt + 0.4; }));  // four passes
    In.Hold = false;
    const double releasedAt = Captured();
    ASSERT_TRUE(WaitUntil([&] { return Captured() > releasedAt + 0.8; }));
    const TOrder order = StopAndReadOrder();
    EXPECT_GE(order.SilentRuns, 1u) << "the device played silence while the writer was away";
    EXPECT_GT(order.Sounding, static_cast<std::size_t>(Rate)) << "and sound before and after";
    EXPECT_GE(Out.Underruns(), 1u);
}

// Every poll comes after the ring has run out: each is late.
TEST_F(LateWriter, AlwaysLatePlaysInOrder) {
    Out.SetPollingInterval(250);
    Out.Run();
    ASSERT_TRUE(WaitUntil([&] { return Captured() > 2.0; }));
    const TOrder order = StopAndReadOrder();
    EXPECT_GE(order.SilentRuns, 4u);
    EXPECT_GT(order.Sounding, static_cast<std::size_t>(RingFrames) * 4);
    EXPECT_GE(Out.Underruns(), 4u);
}

}  // namespace
