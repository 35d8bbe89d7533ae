// The whole pipeline, started as the playback adapter starts it (SetFileName, then Run: the
// stream opens on the output's worker), against a station that goes wrong in each way one can,
// served by the tests' fault-injecting server, on the WAV-capturing device with the real clock.
// For each fault: Stop(false) returns long before the reader's 10 s time-out (a 1 s bound
// against its 10 s: a behaviour, not a timing), what the adapter is told, and what the device
// played.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "audio/DXAudioOut.h"
#include "audio/Synchronize.h"
#include "audio/WMStreamedIn.h"
#include "platform/wmf/WMReader.h"
#include "support/LocalServers.h"
#include "support/ManualSoundClock.h"
#include "support/Wait.h"
#include "support/WavCapture.h"

namespace {

using engine_support::THttpFixture;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr std::uint32_t Rate = 44100;
// The reader's own limit, against which every bound here is measured.
constexpr std::uint32_t ReaderTimeOut = 10000;
constexpr auto StopBound = milliseconds(1000);
// 48000 bytes of the 128 kbit/s tone: three seconds of audio.
constexpr double ServedSeconds = 3.0;

// What the adapter is told, in order.
enum class TSeen { Opened, Started, Stalled, Flowing, Failed, Done };

struct TEvent {
    TSeen What;
    TRunEnd End = TRunEnd::reNone;  // for Done
    bool operator==(const TEvent&) const = default;
};

void PrintTo(const TEvent& Event, std::ostream* Out) {
    static const char* const Names[] = {"Opened",  "Started", "Stalled",
                                        "Flowing", "Failed",  "Done"};
    static const char* const Ends[] = {"none",    "stopped",     "ended",
                                       "dropped", "open failed", "failed"};
    *Out << Names[static_cast<int>(Event.What)];
    if (Event.What == TSeen::Done) {
        *Out << "(" << Ends[static_cast<int>(Event.End)] << ")";
    }
}

TEvent Done(TRunEnd End) {
    return {TSeen::Done, End};
}
const TEvent Opened{TSeen::Opened};
const TEvent Started{TSeen::Started};
const TEvent Stalled{TSeen::Stalled};
const TEvent Flowing{TSeen::Flowing};
const TEvent Failed{TSeen::Failed};

// Pumps the UI thread's queue for a while.
void Pump(milliseconds For) {
    WaitUntil([] { return false; }, For);
}

class PipelineFaults : public testing::Test {
protected:
    static void SetUpTestSuite() {
        Server = std::make_unique<THttpFixture>();
        ASSERT_TRUE(Server->Running());
        ASSERT_TRUE(engine_support::MakeToneMp3(Server->Dir + "/tone.mp3", 20));
        ASSERT_TRUE(engine_support::MakeToneMp3(Server->Dir + "/short.mp3", 4));
    }
    static void TearDownTestSuite() { Server.reset(); }

    void SetUp() override {
        // The main window's configuration of the two components.
        In.SetBufferingTime(2);
        In.SetEnableHTTP(true);
        In.SetMaxWaitMilliseconds(ReaderTimeOut);
        Out.SetInput(&In);
        Out.SetLatency(170);
        Out.SetPollingInterval(170);
        Out.SetFramesInBuffer(44100);
        Out.SetPrefetchData(true);
        // Every notification must arrive on the UI thread (this one), as the adapter needs.
        const auto Seen = [this](TEvent Event) {
            EXPECT_TRUE(IsMainThread());
            Events.push_back(Event);
        };
        In.SetOnStreamOpened([Seen](TComponent*) { Seen(Opened); });
        In.SetOnStartedPlaying([Seen](TComponent*) { Seen(Started); });
        Out.SetOnBuffering([Seen](TComponent*, bool Stall) { Seen(Stall ? Stalled : Flowing); });
        Out.SetOnThreadException([Seen](TComponent*) { Seen(Failed); });
        Out.SetOnDone([this, Seen](TComponent*) { Seen(Done(Out.EndReason())); });
    }

    void TearDown() override {
        Out.Stop(false);
        std::error_code Ignored;
        std::filesystem::remove(CapturePath, Ignored);
    }

    bool SeenEvent(TSeen What) const {
        return std::any_of(Events.begin(), Events.end(),
                           [What](const TEvent& E) { return E.What == What; });
    }

    // Stops the run as the adapter does and tells how long that took.
    milliseconds TimedStop() {
        const auto Start = Clock::now();
        Out.Stop(false);
        return std::chrono::duration_cast<milliseconds>(Clock::now() - Start);
    }

    static std::unique_ptr<THttpFixture> Server;
    const std::string CapturePath = std::filesystem::temp_directory_path() /
                                    ("volnar-faults-" + std::to_string(::getpid()) + ".wav");
    TScopedSoundDevice Device{("wav:" + CapturePath).c_str()};
    TWMStreamedIn In;
    TDXAudioOut Out;
    std::vector<TEvent> Events;
};

std::unique_ptr<THttpFixture> PipelineFaults::Server;

// The state a row waits for before it stops the run.
enum class TUntil {
    Asked,    // the server has the request (the open is under way)
    Stall,    // a stall has begun, and lasted a second
    Flowing,  // data came back after a stall, and played for a second
    Done,     // the run ended by itself
};

struct TRow {
    const char* Name;
    std::string Url;
    TUntil Until;
    std::vector<TEvent> Expected;
    std::uint32_t MaxWait = ReaderTimeOut;
    // ExceptionMessage after the run; null: any text but an empty one.
    std::optional<const char*> Message = "";
    // What the device played: the served audio and then silence, never the ring's old audio.
    bool ToneThenSilence = false;
    // The buffering progress during the stall: some of the start buffer came back (a drip).
    bool ProgressDuringStall = false;
};

TEST_F(PipelineFaults, EveryFaultStopsAtOnceAndTellsTheAdapterWhatHappened) {
    const std::string Tone = "file=tone.mp3&after=48000";
    const TRow Rows[] = {
        {"accept, never answer", Server->Url("/fault/hang"), TUntil::Asked, {}},
        {"accept, never answer, until the open's time-out",
         Server->Url("/fault/hang"),
         TUntil::Done,
         {Failed, Done(TRunEnd::reOpenFailed)},
         1500,
         "The stream did not open within 1500 ms"},
        {"refuse",
         "http://127.0.0.1:" + std::to_string(engine_support::FreePort()) + "/x.mp3",
         TUntil::Done,
         {Failed, Done(TRunEnd::reOpenFailed)},
         ReaderTimeOut,
         "The server refused the connection"},
        {"html",
         Server->Url("/fault/html"),
         TUntil::Done,
         {Failed, Done(TRunEnd::reOpenFailed)},
         ReaderTimeOut,
         "The address does not serve an audio stream"},
        // Random bytes: no demuxer knows them, or one finds no audio in them.
        {"garbage",
         Server->Url("/fault/garbage?bytes=65536"),
         TUntil::Done,
         {Failed, Done(TRunEnd::reOpenFailed)},
         ReaderTimeOut,
         std::nullopt},
        {"stall after data",
         Server->Url("/stream/stall?" + Tone),
         TUntil::Stall,
         {Opened, Started, Stalled},
         ReaderTimeOut,
         "",
         true},
        {"stall, then data again",
         Server->Url("/stream/stall?" + Tone + "&resume=5"),
         TUntil::Flowing,
         {Opened, Started, Stalled, Flowing}},
        {"drip",
         Server->Url("/stream/drip?" + Tone + "&rate=2000"),
         TUntil::Stall,
         {Opened, Started, Stalled},
         ReaderTimeOut,
         "",
         true,
         true},
        {"stall until the drop",
         Server->Url("/stream/stall?" + Tone),
         TUntil::Done,
         {Opened, Started, Stalled, Done(TRunEnd::reDropped)},
         1500},
        {"cut after data",
         Server->Url("/stream/cut?" + Tone),
         TUntil::Done,
         {Opened, Started, Done(TRunEnd::reDropped)}},
        {"whole file",
         Server->Url("/short.mp3"),
         TUntil::Done,
         {Opened, Started, Done(TRunEnd::reEnded)}},
    };
    for (const TRow& Row : Rows) {
        SCOPED_TRACE(Row.Name);
        Events.clear();
        const int Asked = Server->Requests("/fault/hang");
        In.SetMaxWaitMilliseconds(Row.MaxWait);
        In.SetFileName(Row.Url);
        Out.Run();

        int Progress = -1;  // the most of the start buffer seen queued during the stall
        switch (Row.Until) {
            case TUntil::Asked:
                ASSERT_TRUE(WaitUntil([&] { return Server->Requests("/fault/hang") > Asked; }));
                Pump(milliseconds(300));
                EXPECT_EQ(Out.Status(), TOutputStatus::tosPlaying) << "the open is under way";
                EXPECT_EQ(Out.BufferingProgress(), 0);
                break;
            case TUntil::Stall:
                ASSERT_TRUE(WaitUntil([&] { return SeenEvent(TSeen::Stalled); }));
                EXPECT_TRUE(Out.Stalled());
                // As the UI does: a look at the progress every 200 ms.
                for (int I = 0; I < 6; ++I) {
                    Pump(milliseconds(200));
                    Progress = std::max(Progress, Out.BufferingProgress());
                }
                EXPECT_EQ(Progress > 0, Row.ProgressDuringStall) << Progress;
                EXPECT_LT(Progress, 100);
                break;
            case TUntil::Flowing:
                ASSERT_TRUE(WaitUntil([&] { return SeenEvent(TSeen::Flowing); }));
                EXPECT_EQ(Out.BufferingProgress(), 100);
                Pump(milliseconds(1000));
                break;
            case TUntil::Done:
                ASSERT_TRUE(WaitUntil([&] { return SeenEvent(TSeen::Done); }));
                EXPECT_EQ(Out.Status(), TOutputStatus::tosIdle);
                break;
        }

        const milliseconds Took = TimedStop();
        EXPECT_LT(Took, StopBound) << "Stop(false) took " << Took.count() << " ms against the "
                                   << Row.MaxWait << " ms of the reader";
        EXPECT_EQ(Out.Status(), TOutputStatus::tosIdle);
        // Nothing of the stopped run arrives afterwards.
        Pump(milliseconds(300));
        EXPECT_EQ(Events, Row.Expected);
        if (!Row.Message) {
            EXPECT_NE(Out.ExceptionMessage(), "");
        } else {
            EXPECT_EQ(Out.ExceptionMessage(), *Row.Message);
        }
        // A cut-short open leaves no reader thread behind for long: FFmpeg's network wait gave
        // up at the interrupt instead of sitting out its time-out.
        EXPECT_TRUE(WaitUntil([] { return wmf::ReaderThreadsRunning() == 0; }, milliseconds(2000)))
            << wmf::ReaderThreadsRunning();

        if (Row.ToneThenSilence) {
            const engine_support::TCapture Capture = engine_support::ReadCapture(CapturePath);
            ASSERT_EQ(Capture.SampleRate, Rate);
            std::size_t LastSound = 0;
            for (std::size_t I = 0; I < Capture.Left.size(); ++I) {
                if (Capture.Left[I] != 0) {
                    LastSound = I;
                }
            }
            const double Sounding = static_cast<double>(LastSound) / Rate;
            const double Captured = static_cast<double>(Capture.Left.size()) / Rate;
            // The device played the served audio once: a ring played round and round would
            // sound on to the stop. The margin allows for the ring's own length and for a
            // worker slowed by a sanitizer; the silence checked below tells the two apart.
            EXPECT_NEAR(Sounding, ServedSeconds, 0.75);
            EXPECT_GT(Captured - Sounding, 1.0) << "silence to the stop";
        }
    }
}

// Pause, Resume, a new name and the end of the components return at once, during an open that
// the server never answers and during a stall after data; a new name ends the run as stopped.
TEST_F(PipelineFaults, ControlsReturnAtOnceWhateverTheStreamDoes) {
    struct TCase {
        const char* Name;
        std::string Url;
        bool Stall;  // wait for the stall; otherwise for the server to have the request
    };
    const TCase Cases[] = {
        {"during the open", Server->Url("/fault/hang"), false},
        {"during a stall", Server->Url("/stream/stall?file=tone.mp3&after=48000"), true},
    };
    const auto Timed = [](const auto& Call) {
        const auto Start = Clock::now();
        Call();
        return std::chrono::duration_cast<milliseconds>(Clock::now() - Start);
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // Components of this case's own, so that their end can be timed too.
        auto Input = std::make_unique<TWMStreamedIn>();
        auto Output = std::make_unique<TDXAudioOut>();
        Input->SetBufferingTime(2);
        Input->SetEnableHTTP(true);
        Input->SetMaxWaitMilliseconds(ReaderTimeOut);
        Output->SetInput(Input.get());
        Output->SetLatency(170);
        std::vector<TEvent> Seen;
        Output->SetOnBuffering(
            [&](TComponent*, bool Stall) { Seen.push_back(Stall ? Stalled : Flowing); });
        Output->SetOnDone([&](TComponent*) { Seen.push_back(Done(Output->EndReason())); });
        const auto StartAndWait = [&] {
            const int Asked = Server->Requests("/fault/hang");
            Input->SetFileName(Case.Url);
            Output->Run();
            if (Case.Stall) {
                ASSERT_TRUE(WaitUntil([&] { return Output->Stalled(); }));
            } else {
                ASSERT_TRUE(WaitUntil([&] { return Server->Requests("/fault/hang") > Asked; }));
                Pump(milliseconds(200));
            }
        };

        StartAndWait();
        EXPECT_LT(Timed([&] { Output->Pause(); }), StopBound);
        EXPECT_EQ(Output->Status(), TOutputStatus::tosPaused);
        EXPECT_LT(Timed([&] { Output->Resume(); }), StopBound);
        EXPECT_EQ(Output->Status(), TOutputStatus::tosPlaying);
        EXPECT_LT(Timed([&] { Output->SetVolume(-600); }), StopBound);

        // A new name cuts the run short; it ends by itself, as stopped.
        Seen.clear();
        EXPECT_LT(Timed([&] { Input->SetFileName(Server->Url("/short.mp3")); }), StopBound);
        ASSERT_TRUE(
            WaitUntil([&] { return !Seen.empty() && Seen.back().What == TSeen::Done; }, StopBound));
        EXPECT_EQ(Seen.back(), Done(TRunEnd::reStopped));
        EXPECT_EQ(Output->ExceptionMessage(), "") << "a run cut short is no failure";

        // The end of the program in the middle of it: the output goes first, as the adapter's
        // members are declared; then the same with the input going first.
        StartAndWait();
        EXPECT_LT(Timed([&] { Output.reset(); }), StopBound);
        EXPECT_LT(Timed([&] { Input.reset(); }), StopBound);
        Input = std::make_unique<TWMStreamedIn>();
        Output = std::make_unique<TDXAudioOut>();
        Input->SetMaxWaitMilliseconds(ReaderTimeOut);
        Output->SetInput(Input.get());
        Output->SetLatency(170);
        StartAndWait();
        EXPECT_LT(Timed([&] { Input.reset(); }), StopBound);
        EXPECT_EQ(Output->Status(), TOutputStatus::tosIdle);
        EXPECT_EQ(Output->Input(), nullptr);
        EXPECT_LT(Timed([&] { Output.reset(); }), StopBound);
        EXPECT_TRUE(WaitUntil([] { return wmf::ReaderThreadsRunning() == 0; }, milliseconds(2000)));
    }
}

}  // namespace
