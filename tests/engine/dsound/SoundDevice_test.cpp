// The sound device layer and the writer's ring bookkeeping (DSoundWrapper) on it: enumeration,
// buffer checks, Lock regions, the cursors of the null device under a driven clock, wrap and
// underflow detection, the volume, the WAV capture and the SDL device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <thread>
#include <vector>

#include "audio/DSWDevices.h"
#include "audio/DSoundWrapper.h"
#include "platform/dsound/DSoundApi.h"
#include "support/ManualSoundClock.h"
#include "support/Wait.h"

namespace {

WAVEFORMATEX Pcm(std::uint16_t channels, std::uint32_t rate, std::uint16_t bits) {
    WAVEFORMATEX f;
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = channels;
    f.nSamplesPerSec = rate;
    f.wBitsPerSample = bits;
    f.nBlockAlign = static_cast<std::uint16_t>(channels * bits / 8);
    f.nAvgBytesPerSec = rate * f.nBlockAlign;
    return f;
}

std::unique_ptr<IDirectSoundBuffer> MakeRing(const WAVEFORMATEX& f, std::uint32_t bytes,
                                             HRESULT* result = nullptr) {
    std::unique_ptr<IDirectSound> ds;
    EXPECT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK);
    DSBUFFERDESC desc;
    desc.dwFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_GETCURRENTPOSITION2;
    desc.dwBufferBytes = bytes;
    desc.lpwfxFormat = &f;
    std::unique_ptr<IDirectSoundBuffer> ring;
    const HRESULT hr = ds->CreateSoundBuffer(&desc, &ring, nullptr);
    if (result != nullptr) {
        *result = hr;
    } else {
        EXPECT_EQ(hr, DS_OK);
    }
    return ring;
}

TEST(SoundDevice, EnumerationListsTheDefaultDeviceFirstAndAtMostSixteen) {
    TScopedSoundDevice device("null:20");
    DSW_Devices devices;
    ListDevices(devices);
    EXPECT_EQ(devices.devcount, 16);
    EXPECT_EQ(devices.dinfo[0].guid, GUID{});
    EXPECT_EQ(std::u16string(devices.dinfo[0].description), u"Primary Sound Driver");
    for (int i = 1; i < 16; ++i) {
        EXPECT_NE(devices.dinfo[i].guid, GUID{});
        EXPECT_NE(devices.dinfo[i].guid, devices.dinfo[i - 1].guid);
        std::unique_ptr<IDirectSound> ds;
        EXPECT_EQ(DirectSoundCreate(&devices.dinfo[i].guid, &ds, nullptr), DS_OK);
    }
    GUID unknown{};
    unknown[3] = 7;
    std::unique_ptr<IDirectSound> ds;
    EXPECT_EQ(DirectSoundCreate(&unknown, &ds, nullptr), DSERR_NODRIVER);
}

TEST(SoundDevice, LongDescriptionsAreCutTo127Characters) {
    DSW_Devices devices;
    const std::u16string longName(300, u'x');
    ASSERT_TRUE(DSW_EnumCallback(nullptr, longName.c_str(), u"", &devices));
    EXPECT_EQ(std::u16string(devices.dinfo[0].description), std::u16string(127, u'x'));
    // No half of a surrogate pair at the cut.
    std::u16string pairs(126, u'y');
    pairs += u"\U0001F3B5\U0001F3B5";
    ASSERT_TRUE(DSW_EnumCallback(nullptr, pairs.c_str(), u"", &devices));
    EXPECT_EQ(std::u16string(devices.dinfo[1].description), std::u16string(126, u'y'));
}

TEST(SoundDevice, BuffersRejectWhatCannotPlay) {
    TScopedSoundDevice device("null");
    struct TCase {
        WAVEFORMATEX Format;
        std::uint32_t Bytes;
        HRESULT Expected;
    };
    WAVEFORMATEX badAlign = Pcm(2, 44100, 16);
    badAlign.nBlockAlign = 3;
    WAVEFORMATEX extensible = Pcm(6, 48000, 24);
    extensible.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    extensible.cbSize = 22;
    extensible.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
    WAVEFORMATEX floatFormat = extensible;
    floatFormat.SubFormat[0] = 3;
    const TCase cases[] = {
        {Pcm(2, 44100, 16), 4000, DS_OK},
        {extensible, 18 * 100, DS_OK},
        {Pcm(9, 44100, 16), 18 * 100, DSERR_BADFORMAT},
        {Pcm(2, 44100, 12), 300, DSERR_BADFORMAT},
        {badAlign, 300, DSERR_BADFORMAT},
        {floatFormat, 1800, DSERR_BADFORMAT},
        {Pcm(2, 44100, 16), 4002, DSERR_INVALIDPARAM},
        {Pcm(2, 44100, 16), 0, DSERR_INVALIDPARAM},
    };
    for (const TCase& c : cases) {
        HRESULT hr = DS_OK;
        MakeRing(c.Format, c.Bytes, &hr);
        EXPECT_EQ(hr, c.Expected) << c.Format.nChannels << "x" << c.Format.wBitsPerSample << " "
                                  << c.Bytes;
    }
}

TEST(SoundDevice, LockGivesTwoRegionsWhenTheRangeWraps) {
    TScopedSoundDevice device("null");
    auto ring = MakeRing(Pcm(1, 8000, 8), 100);
    void* p1 = nullptr;
    void* p2 = nullptr;
    std::uint32_t n1 = 0;
    std::uint32_t n2 = 0;
    ASSERT_EQ(ring->Lock(90, 30, &p1, &n1, &p2, &n2, 0), DS_OK);
    EXPECT_EQ(n1, 10u);
    EXPECT_EQ(n2, 20u);
    EXPECT_EQ(static_cast<std::uint8_t*>(p1)[0], 128) << "a new 8-bit ring holds silence";
    std::memset(p1, 1, n1);
    std::memset(p2, 2, n2);
    ASSERT_EQ(ring->Unlock(p1, n1, p2, n2), DS_OK);

    ASSERT_EQ(ring->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER), DS_OK);
    ASSERT_EQ(n1, 100u);
    EXPECT_EQ(n2, 0u);
    const auto* bytes = static_cast<const std::uint8_t*>(p1);
    EXPECT_EQ(bytes[19], 2);
    EXPECT_EQ(bytes[20], 128);
    EXPECT_EQ(bytes[89], 128);
    EXPECT_EQ(bytes[90], 1);
    EXPECT_EQ(bytes[99], 1);
    ring->Unlock(p1, n1, p2, n2);

    EXPECT_EQ(ring->Lock(100, 1, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(ring->Lock(0, 101, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(ring->Unlock(static_cast<std::uint8_t*>(p1) + 50, 51, nullptr, 0),
              DSERR_INVALIDPARAM);
}

TEST(SoundDevice, VolumeTakesHundredthsOfADecibelFromMinus10000To0) {
    TScopedSoundDevice device("null");
    auto ring = MakeRing(Pcm(2, 44100, 16), 4000);
    std::int32_t v = 1;
    EXPECT_EQ(ring->GetVolume(&v), DS_OK);
    EXPECT_EQ(v, 0);
    for (const std::int32_t ok : {-10000, -600, 0}) {
        EXPECT_EQ(ring->SetVolume(ok), DS_OK);
        ring->GetVolume(&v);
        EXPECT_EQ(v, ok);
    }
    for (const std::int32_t bad : {50, 1, -10001}) {
        EXPECT_EQ(ring->SetVolume(bad), DSERR_INVALIDPARAM);
        ring->GetVolume(&v);
        EXPECT_EQ(v, 0);
    }
}

// The writer's bookkeeping over the null device: a 100 ms ring of 8 kHz 8-bit mono, 800 bytes,
// a byte a frame; the null device's write cursor leads by 10 ms (80 bytes).
class RingBookkeeping : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(DSW.CreateSoundDevice(nullptr), DS_OK);
        ASSERT_EQ(DSW.CreateSoundBuffers(nullptr, Pcm(1, 8000, 8), 800), DS_OK);
    }
    std::uint32_t Free() {
        std::uint32_t free = 0;
        EXPECT_EQ(DSW.QueryFreeBytes(free), DS_OK);
        return free;
    }
    void Play(std::int64_t microseconds) { clock->Advance(microseconds); }

    std::shared_ptr<TManualSoundClock> clock = std::make_shared<TManualSoundClock>();
    TScopedSoundClock scopedClock{clock};
    TScopedSoundDevice scopedDevice{"null"};
    DSoundWrapper DSW;
    std::vector<std::uint8_t> data = std::vector<std::uint8_t>(800, 7);
};

TEST_F(RingBookkeeping, CursorArithmeticAroundTheRing) {
    EXPECT_EQ(DSW.dsw_CounterTicksPerBuffer, 100'000);
    EXPECT_EQ(DSW.dsw_WriteOffset, 0u);
    ASSERT_EQ(DSW.WriteBytes(data.data(), 800), DS_OK);
    EXPECT_EQ(DSW.dsw_WriteOffset, 0u);
    ASSERT_EQ(DSW.StartBuffer(), DS_OK);
    EXPECT_EQ(Free(), 0u) << "a full ring";
    Play(30'000);
    EXPECT_EQ(Free(), 240u);
    ASSERT_EQ(DSW.WriteBytes(data.data(), 240), DS_OK);
    EXPECT_EQ(DSW.dsw_WriteOffset, 240u);
    Play(80'000);  // the play cursor passes the ring's end: 880 -> 80
    EXPECT_EQ(Free(), 640u);
    ASSERT_EQ(DSW.WriteBytes(data.data(), 600), DS_OK);  // wraps: 240 .. 800, 0 .. 40
    EXPECT_EQ(DSW.dsw_WriteOffset, 40u);
    EXPECT_EQ(Free(), 40u);
    EXPECT_EQ(DSW.dsw_OutputUnderflows, 0u);
    EXPECT_DOUBLE_EQ(DSW.dsw_FramesWritten, 1640.0);
    EXPECT_DOUBLE_EQ(DSW.dsw_FramesPlayed, 880.0);
}

TEST_F(RingBookkeeping, OvertakenWriterCountsAnUnderflowAndMovesToTheWriteCursor) {
    ASSERT_EQ(DSW.WriteBytes(data.data(), 800), DS_OK);
    ASSERT_EQ(DSW.StartBuffer(), DS_OK);
    Play(30'000);
    EXPECT_EQ(Free(), 240u);
    ASSERT_EQ(DSW.WriteBytes(data.data(), 240), DS_OK);
    Play(90'000);  // 720 more: the cursor reaches the writer's lead, not yet the writer
    EXPECT_EQ(Free(), 720u);
    EXPECT_EQ(DSW.dsw_OutputUnderflows, 0u);
    Play(5'000);  // 40 more: the cursor is past what was written
    EXPECT_EQ(Free(), 720u) << "the whole ring but the bytes between the cursors";
    EXPECT_EQ(DSW.dsw_OutputUnderflows, 1u);
    EXPECT_EQ(DSW.dsw_WriteOffset, 280u) << "writing goes on at the write cursor";
}

TEST_F(RingBookkeeping, APassOfTheRingBetweenTwoPollsCountsAnUnderflow) {
    ASSERT_EQ(DSW.WriteBytes(data.data(), 800), DS_OK);
    ASSERT_EQ(DSW.StartBuffer(), DS_OK);
    Play(30'000);
    EXPECT_EQ(Free(), 240u);
    ASSERT_EQ(DSW.WriteBytes(data.data(), 240), DS_OK);
    Play(110'000);  // more than a whole pass: the cursor alone shows only 10 ms more
    Free();
    EXPECT_EQ(DSW.dsw_OutputUnderflows, 1u);
    EXPECT_DOUBLE_EQ(DSW.dsw_FramesPlayed, 1120.0);
}

// The play cursor passes the writer by less than a pass of a ring the writer had filled only in
// part: the cursor alone looks like a ring almost full.
TEST_F(RingBookkeeping, ACursorPastAPartlyFilledRingCountsAnUnderflow) {
    ASSERT_EQ(DSW.WriteBytes(data.data(), 400), DS_OK);
    ASSERT_EQ(DSW.StartBuffer(), DS_OK);
    Play(60'000);  // 480 bytes: 80 past what was written
    EXPECT_EQ(Free(), 720u);
    EXPECT_EQ(DSW.dsw_OutputUnderflows, 1u);
    EXPECT_EQ(DSW.dsw_WriteOffset, 560u) << "at the write cursor, not behind the play cursor";
}

// A writer held up between its query and its write goes on at the write cursor.
TEST_F(RingBookkeeping, AWriteAfterTheCursorPassedGoesToTheWriteCursor) {
    ASSERT_EQ(DSW.WriteBytes(data.data(), 800), DS_OK);
    ASSERT_EQ(DSW.StartBuffer(), DS_OK);
    Play(30'000);
    EXPECT_EQ(Free(), 240u);
    Play(120'000);  // the play cursor: 240 -> 1200, past the writer at 800
    ASSERT_EQ(DSW.WriteBytes(data.data(), 240), DS_OK);
    EXPECT_EQ(DSW.dsw_OutputUnderflows, 1u);
    EXPECT_EQ(DSW.dsw_WriteOffset, 720u) << "from the write cursor at 480 on";
}

TEST_F(RingBookkeeping, AStoppedRingCountsNoUnderflow) {
    ASSERT_EQ(DSW.WriteBytes(data.data(), 800), DS_OK);
    ASSERT_EQ(DSW.StartBuffer(), DS_OK);
    Play(20'000);
    ASSERT_EQ(DSW.StopBuffer(), DS_OK);
    Play(500'000);
    EXPECT_EQ(Free(), 160u) << "a stopped ring does not play on";
    EXPECT_EQ(DSW.dsw_OutputUnderflows, 0u);
    ASSERT_EQ(DSW.FillSilence(128), DS_OK);
    EXPECT_EQ(Free(), 0u);
}

struct TWav {
    std::vector<std::uint8_t> Bytes;
    std::uint32_t U32(std::size_t at) const {
        return Bytes[at] | Bytes[at + 1] << 8 | Bytes[at + 2] << 16 |
               static_cast<std::uint32_t>(Bytes[at + 3]) << 24;
    }
    std::uint16_t U16(std::size_t at) const {
        return static_cast<std::uint16_t>(Bytes[at] | Bytes[at + 1] << 8);
    }
};

TWav ReadWav(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {})};
}

// The device plays what was written once: a ring that the writer does not come back to plays
// silence after it, not its old audio round and round.
TEST(SoundDevice, CaptureWritesWhatTheRingPlaysOnceAsAValidWavFile) {
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("volnar-capture-" + std::to_string(::getpid()) + ".wav"))
                                 .string();
    const std::string spec = "wav:" + path;
    TScopedSoundDevice device(spec.c_str());
    // A 16-bit mono ring of 200 ms of 1 kHz at 8 kHz, written once.
    const WAVEFORMATEX f = Pcm(1, 8000, 16);
    constexpr std::size_t Written = 1600;
    auto ring = MakeRing(f, Written * 2);
    std::vector<std::int16_t> tone(Written);
    for (std::size_t i = 0; i < tone.size(); ++i) {
        tone[i] = static_cast<std::int16_t>(
            std::lround(16000 * std::sin(2 * std::numbers::pi * i / 8.0)));
    }
    void* p1 = nullptr;
    std::uint32_t n1 = 0;
    ASSERT_EQ(ring->Lock(0, Written * 2, &p1, &n1, nullptr, nullptr, 0), DS_OK);
    std::memcpy(p1, tone.data(), Written * 2);
    ring->Unlock(p1, n1, nullptr, 0);
    ASSERT_EQ(ring->SetVolume(-600), DS_OK);  // about half the amplitude
    ASSERT_EQ(ring->Play(0, 0, DSBPLAY_LOOPING), DS_OK);

    // Three passes of the ring.
    ASSERT_TRUE(WaitUntil([&] { return ReadWav(path).Bytes.size() > 44 + Written * 2 * 3; }));
    {
        // Valid while it grows.
        const TWav growing = ReadWav(path);
        EXPECT_LE(growing.U32(40), growing.Bytes.size() - 44);
        EXPECT_EQ(growing.U32(4), 36 + growing.U32(40));
    }
    ring->Stop();
    ring.reset();

    const TWav wav = ReadWav(path);
    std::filesystem::remove(path);
    ASSERT_GT(wav.Bytes.size(), 44u);
    EXPECT_EQ(std::string(wav.Bytes.begin(), wav.Bytes.begin() + 4), "RIFF");
    EXPECT_EQ(wav.U32(4), wav.Bytes.size() - 8);
    EXPECT_EQ(wav.U16(20), WAVE_FORMAT_PCM);
    EXPECT_EQ(wav.U16(22), 1);
    EXPECT_EQ(wav.U32(24), 8000u);
    EXPECT_EQ(wav.U16(34), 16);
    EXPECT_EQ(wav.U32(40), wav.Bytes.size() - 44);

    const std::size_t samples = (wav.Bytes.size() - 44) / 2;
    ASSERT_GT(samples, Written * 3);
    std::size_t rising = 0;
    int peak = 0;
    std::int16_t prev = 0;
    for (std::size_t i = 0; i < Written; ++i) {
        const auto s = static_cast<std::int16_t>(wav.U16(44 + 2 * i));
        if (prev < 0 && s >= 0) {
            ++rising;
        }
        peak = std::max(peak, std::abs(static_cast<int>(s)));
        prev = s;
    }
    EXPECT_NEAR(static_cast<double>(rising), Written / 8.0, 1.0);
    EXPECT_NEAR(peak, 16000 * std::pow(10.0, -600 / 2000.0), 40);
    std::size_t sounding = 0;
    for (std::size_t i = Written; i < samples; ++i) {
        sounding += wav.U16(44 + 2 * i) != 0 ? 1 : 0;
    }
    EXPECT_EQ(sounding, 0u) << "the ring's old audio played again";
}

TEST(SoundDevice, SdlDevicePlaysEveryFormat) {
    TScopedSoundDevice device("sdl");  // SDL_AUDIODRIVER=dummy in the tests
    DSW_Devices devices;
    ListDevices(devices);
    if (devices.devcount == 0) {
        GTEST_SKIP() << "SDL has no audio driver here";
    }
    for (const std::uint16_t bits : {8, 16, 24, 32}) {
        for (const std::uint16_t channels : {1, 2, 6, 8}) {
            WAVEFORMATEX f = Pcm(channels, 48000, bits);
            if (channels > 2 || bits == 24) {
                f.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
                f.cbSize = 22;
                f.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
            }
            auto ring = MakeRing(f, f.nBlockAlign * 4800u);
            ASSERT_TRUE(ring) << channels << "x" << bits;
            ASSERT_EQ(ring->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
            std::uint32_t play = 0;
            std::uint32_t write = 0;
            ASSERT_TRUE(WaitUntil([&] {
                ring->GetCurrentPosition(&play, &write);
                return play != 0;
            })) << channels
                << "x" << bits;
            EXPECT_EQ(play % f.nBlockAlign, 0u);
            EXPECT_EQ(write % f.nBlockAlign, 0u);
            ring->Stop();
        }
    }
}

}  // namespace
