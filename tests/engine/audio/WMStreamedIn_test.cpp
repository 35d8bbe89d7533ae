// The streamed input over the FFmpeg reader against a real icecast2 server fed by ffmpeg, and
// against peers that fail in each way a station can: refused, missing mount, web page, silence.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "audio/AuException.h"
#include "audio/WMStreamedIn.h"
#include "support/LocalServers.h"

namespace {

using engine_support::THttpFixture;
using engine_support::TIcecast;
using engine_support::TMount;

constexpr int ToneMp3 = 440;
constexpr int ToneAac = 660;
constexpr int ToneOgg = 880;

// Checks that interleaved stereo Samples hold Tone on both channels, past the encoder's start-up,
// with every period in place: a gap or a repeated block breaks the spacing of the rising zero
// crossings.
void ExpectSteadyTone(const std::vector<std::int16_t>& Samples, int Tone) {
    std::vector<double> Crossings;
    double Peak = 0;
    for (std::size_t I = TIcecast::Rate / 2; I + 1 < Samples.size() / 2; ++I) {
        const double A = Samples[2 * I];
        const double B = Samples[2 * I + 2];
        Peak = std::max(Peak, std::abs(A));
        if (A < 0 && B >= 0) {
            Crossings.push_back(static_cast<double>(I) + A / (A - B));
        }
        // Lossy joint-stereo coding may part the channels by a rounding step or so.
        ASSERT_NEAR(Samples[2 * I], Samples[2 * I + 1], 64) << "both channels carry the tone";
    }
    EXPECT_GT(Peak, 1000) << "the tone is audible";
    ASSERT_GT(Crossings.size(), 100u);
    const double Measured =
        (Crossings.size() - 1) * TIcecast::Rate / (Crossings.back() - Crossings.front());
    EXPECT_NEAR(Measured, Tone, Tone * 0.005);
    const double Period = static_cast<double>(TIcecast::Rate) / Tone;
    for (std::size_t I = 1; I < Crossings.size(); ++I) {
        ASSERT_NEAR(Crossings[I] - Crossings[I - 1], Period, 1.5)
            << "broken period at sample " << Crossings[I];
    }
}

class WMStreamedInTest : public testing::Test {
protected:
    // One server for the whole program: starting icecast2 and three encoders takes a while.
    static void SetUpTestSuite() {
        if (Server) {
            return;
        }
        Server = std::make_unique<TIcecast>();
        ASSERT_TRUE(Server->AddMount({"/m.mp3", "libmp3lame", "mp3", "audio/mpeg", ToneMp3}));
        ASSERT_TRUE(Server->AddMount({"/a.aac", "aac", "adts", "audio/aac", ToneAac}));
        ASSERT_TRUE(Server->AddMount({"/o.ogg", "libvorbis", "ogg", "application/ogg", ToneOgg}));
    }

    // Configured as the main window's input is.
    static void Configure(TWMStreamedIn& In) {
        In.SetBufferingTime(2);
        In.SetEnableHTTP(true);
        In.SetMaxWaitMilliseconds(10000);
    }

    // Reads Seconds of audio through GetData, as the output's worker does.
    static std::vector<std::int16_t> Read(TWMStreamedIn& In, double Seconds) {
        const std::size_t Wanted =
            static_cast<std::size_t>(Seconds * In.SampleRate()) * In.Channels();
        std::vector<std::int16_t> Samples;
        while (Samples.size() < Wanted) {
            void* Buffer = nullptr;
            std::uint32_t Bytes = 4096;
            In.GetData(Buffer, Bytes);
            if (Bytes == 0) {
                break;
            }
            const auto* Data = static_cast<const std::int16_t*>(Buffer);
            Samples.insert(Samples.end(), Data, Data + Bytes / 2);
        }
        return Samples;
    }

    static std::unique_ptr<TIcecast> Server;
};

std::unique_ptr<TIcecast> WMStreamedInTest::Server;

struct TMountCase {
    const char* Name;
    const char* Mount;
    int Tone;
};

class WMStreamedInMounts : public WMStreamedInTest,
                           public testing::WithParamInterface<TMountCase> {};

// Opens the mount, checks the announced format, and reads PCM: the tone must be there at its
// frequency at the announced rate, without gaps.
TEST_P(WMStreamedInMounts, PlaysTheToneAtTheAnnouncedFormatWithoutGaps) {
    const TMountCase& Case = GetParam();
    TWMStreamedIn In;
    Configure(In);
    In.SetFileName(Server->Url(Case.Mount));
    ASSERT_TRUE(In.Valid());
    EXPECT_FALSE(In.TimedOut());
    EXPECT_EQ(In.SampleRate(), static_cast<std::uint32_t>(TIcecast::Rate));
    EXPECT_EQ(In.Channels(), 2u);
    EXPECT_EQ(In.BitsPerSample(), 16u);
    EXPECT_EQ(In.Size(), -1) << "a live stream has no size";
    EXPECT_EQ(In.TotalSamples(), -1);
    EXPECT_EQ(In.TotalTime(), 0u);
    EXPECT_FALSE(In.Seekable());

    In.Init();
    const std::vector<std::int16_t> Samples = Read(In, 3.5);
    ASSERT_GE(Samples.size(), static_cast<std::size_t>(3.5 * TIcecast::Rate) * 2);

    ExpectSteadyTone(Samples, Case.Tone);
    In.Flush();
    EXPECT_FALSE(In.IsBusy());
}

INSTANTIATE_TEST_SUITE_P(Mounts, WMStreamedInMounts,
                         testing::Values(TMountCase{"Mp3", "/m.mp3", ToneMp3},
                                         TMountCase{"Aac", "/a.aac", ToneAac},
                                         TMountCase{"Ogg", "/o.ogg", ToneOgg}),
                         [](const testing::TestParamInfo<TMountCase>& Info) {
                             return Info.param.Name;
                         });

TEST_F(WMStreamedInTest, AnnouncesTheBitRateAndTheStreamTitle) {
    ASSERT_TRUE(Server->AddMount({"/t.mp3", "libmp3lame", "mp3", "audio/mpeg", 440}));
    ASSERT_TRUE(Server->SetTitle("/t.mp3", "Kino - Gruppa krovi"));
    TWMStreamedIn In;
    Configure(In);
    // A new listener first gets the server's burst of older audio, which carries the title of its
    // time; the new title reaches opens that start after the burst has moved past the change.
    std::u16string Title;
    for (int Attempt = 0; Attempt < 40 && Title != u"Kino - Gruppa krovi"; ++Attempt) {
        if (Attempt > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        In.SetFileName(Server->Url("/t.mp3"));
        ASSERT_TRUE(In.Valid());
        Title = In.Id3v2Tags().Title();
    }
    EXPECT_EQ(Title, u"Kino - Gruppa krovi");
    EXPECT_EQ(In.Bitrate(), 128000u);
    EXPECT_EQ(In.Id3v2Tags().Artist(), u"") << "a stream title names no artist of its own";
}

// Every way a station can fail ends in Valid false, with resources released; a server that
// never answers also marks the input as timed out.
TEST_F(WMStreamedInTest, EveryFaultOfTheOpenReadsAsNotValid) {
    THttpFixture Faults;
    ASSERT_TRUE(Faults.Running());
    struct TCase {
        const char* Name;
        std::string Url;
        bool TimesOut;
    };
    const TCase Cases[] = {
        {"refused", "http://127.0.0.1:" + std::to_string(engine_support::FreePort()) + "/x.mp3",
         false},
        {"missing mount", Server->Url("/nothing.mp3"), false},
        {"web page", Faults.Url("/fault/html"), false},
        {"garbage", Faults.Url("/fault/garbage"), false},
        {"silent server", Faults.Url("/fault/hang"), true},
        {"missing file", "/nonexistent/volnar/stream.mp3", false},
        {"mms over both transports refused",
         "mms://127.0.0.1:" + std::to_string(engine_support::FreePort()) + "/x", false},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TWMStreamedIn In;
        Configure(In);
        In.SetMaxWaitMilliseconds(3000);
        In.SetFileName(Case.Url);
        EXPECT_FALSE(In.Valid());
        if (Case.TimesOut) {
            EXPECT_TRUE(In.TimedOut());
        }
        EXPECT_THROW(In.Init(), EAuException) << "reading a failed stream fails at Init";
        In.Reset();
    }
}

TEST_F(WMStreamedInTest, ValidWithoutANameNeverOpens) {
    TWMStreamedIn In;
    EXPECT_FALSE(In.Valid());
    try {
        In.HasAudio();
        FAIL() << "HasAudio opened without a name";
    } catch (const EAuException& E) {
        EXPECT_STREQ(E.what(), "File name or URL is not assigned");
    }
}

TEST_F(WMStreamedInTest, ADroppedStreamEndsTheInputWithoutWaitingOutTheSilence) {
    ASSERT_TRUE(Server->AddMount({"/drop.mp3", "libmp3lame", "mp3", "audio/mpeg", 500}));
    TWMStreamedIn In;
    Configure(In);
    In.SetMaxWaitMilliseconds(60000);
    In.SetFileName(Server->Url("/drop.mp3"));
    ASSERT_TRUE(In.Valid());
    In.Init();
    ASSERT_FALSE(Read(In, 1.0).empty());
    Server->DropMount("/drop.mp3");
    // Everything queued still comes out, then the input ends; a time-out would mean the end was
    // never reported and the read sat out its wait.
    const std::vector<std::int16_t> Rest = Read(In, 600);
    EXPECT_LT(Rest.size(), static_cast<std::size_t>(600 * TIcecast::Rate * 2));
    EXPECT_FALSE(In.TimedOut());
    void* Buffer = nullptr;
    std::uint32_t Bytes = 100;
    In.GetData(Buffer, Bytes);
    EXPECT_EQ(Bytes, 0u) << "an ended input stays ended";
    In.Flush();
}

TEST_F(WMStreamedInTest, PauseAndResumeLoseNothing) {
    TWMStreamedIn In;
    Configure(In);
    In.SetFileName(Server->Url("/m.mp3"));
    ASSERT_TRUE(In.Valid());
    In.Init();
    std::vector<std::int16_t> Samples = Read(In, 1.0);
    In._Pause();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    In._Resume();
    const std::vector<std::int16_t> After = Read(In, 2.0);
    ASSERT_FALSE(After.empty()) << "a paused input reads again after Resume";
    Samples.insert(Samples.end(), After.begin(), After.end());
    // The tone runs on across the pause: every period keeps its length.
    ExpectSteadyTone(Samples, ToneMp3);
    In.Flush();
}

TEST_F(WMStreamedInTest, AnUnusableLoggingAddressFailsTheOpen) {
    TWMStreamedIn In;
    Configure(In);
    In.SetLoggingURL("not an address");
    In.SetFileName(Server->Url("/m.mp3"));
    try {
        In.HasAudio();
        FAIL() << "the open went on";
    } catch (const EAuException& E) {
        EXPECT_STREQ(E.what(), "Canoot add a logging URL");
    }
    EXPECT_FALSE(In.Valid());
    In.SetLoggingURL("http://127.0.0.1:9/log");
    EXPECT_TRUE(In.Valid());
}

TEST_F(WMStreamedInTest, SettingTheNameClosesAndAFormatGetterOpensAgain) {
    TWMStreamedIn In;
    Configure(In);
    In.SetFileName(Server->Url("/m.mp3"));
    ASSERT_TRUE(In.Valid());
    In.SetFileName(Server->Url("/o.ogg"));
    EXPECT_EQ(In.Channels(), 2u) << "the getter opens the new name";
    EXPECT_TRUE(In.Valid());
    In.SetBufferingTime(0);
    In.SetBufferingTime(61);
    EXPECT_EQ(In.BufferingTime(), 2) << "out-of-range buffering times are ignored";
}

}  // namespace
