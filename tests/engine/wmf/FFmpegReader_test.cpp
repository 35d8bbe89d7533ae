// The streamed reader over FFmpeg on local files made by ffmpeg: the open's report, the outputs
// and header, real-time delivery on the reader's own thread, the end, and a quiet Close; and the
// streamed input's choice among several outputs.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "audio/WMStreamedIn.h"
#include "platform/wmf/WMReader.h"
#include "support/LocalServers.h"

namespace {

using namespace wmf;

// Media files for the tests, made once per program in a private folder.
class TMediaFiles {
public:
    // Makes both files with the ffmpeg program once the folder exists. A failed run records a
    // failure through Make's assertion in whichever test first asked for the files.
    TMediaFiles() {
        char Template[] = "/tmp/volnar-media-XXXXXX";
        Dir = ::mkdtemp(Template);
        // Two audio streams, 440 Hz then 1000 Hz, two seconds each.
        Make({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=2", "-f", "lavfi",
              "-i", "sine=frequency=1000:sample_rate=44100:duration=2", "-map", "0", "-map", "1",
              "-c:a", "flac", TwoAudio()});
        // One second of 64x64 test picture at ten frames a second with no audio stream, for the
        // input that must find nothing to play.
        Make({"-f", "lavfi", "-i", "testsrc=duration=1:size=64x64:rate=10", "-c:v", "mpeg4",
              VideoOnly()});
    }
    // Removes the folder and all it holds. The error_code form of remove_all does not throw, so a
    // failure here cannot break the program's exit.
    ~TMediaFiles() {
        std::error_code Ignored;
        std::filesystem::remove_all(Dir, Ignored);
    }
    std::string TwoAudio() const { return Dir + "/two-audio.mkv"; }
    std::string VideoOnly() const { return Dir + "/video-only.mkv"; }

private:
    static void Make(std::vector<std::string> Args) {
        // Runs ffmpeg without reading standard input, printing only errors and overwriting any
        // file of the same name.
        Args.insert(Args.begin(), {"ffmpeg", "-nostdin", "-loglevel", "error", "-y"});
        pid_t Pid = engine_support::Spawn(Args);
        int Status = 0;
        ::waitpid(Pid, &Status, 0);
        ASSERT_EQ(Status, 0) << "ffmpeg could not make a test file";
    }
    std::string Dir;
};

// A function-local static, so the files are made on first use only, once per program, and removed
// when the program ends.
const TMediaFiles& Files() {
    static const TMediaFiles Instance;
    return Instance;
}

// Records what the reader reports, and on which thread.
class TRecorder final : public IWMReaderCallback {
public:
    // Logs each status with its result and the calling thread, then wakes WaitFor. The lock keeps
    // the test's reads consistent with the reader's threads.
    HRESULT OnStatus(WMT_STATUS Status, HRESULT hr, WMT_ATTR_DATATYPE, const std::uint8_t*,
                     void*) override {
        const std::lock_guard Lock(FLock);
        Statuses.emplace_back(Status, hr);
        Threads.push_back(std::this_thread::get_id());
        FChanged.notify_all();
        return S_OK;
    }
    HRESULT OnSample(std::uint32_t Output, std::uint64_t Time, std::uint64_t Duration,
                     std::uint32_t, INSSBuffer* Sample, void*) override {
        std::uint8_t* Bytes = nullptr;
        std::uint32_t Length = 0;
        // The sample's buffer is read before the lock is taken, since only the recorder's own
        // tallies need the lock.
        Sample->GetBufferAndLength(&Bytes, &Length);
        const std::lock_guard Lock(FLock);
        TOutput& Out = Outputs[Output];
        // Each output's samples must follow on end to start. A sample that does not begin at the
        // previous one's time plus its duration counts as a gap. NextTime starts at 0, so an
        // output's first sample is expected at time 0.
        if (Out.NextTime != Time) {
            ++Out.Discontinuities;
        }
        Out.NextTime = Time + Duration;
        Out.Bytes += Length;
        Threads.push_back(std::this_thread::get_id());
        ++Samples;
        return S_OK;
    }
    // Waits until Status has been reported (the test's time-out guards a hang only).
    bool WaitFor(WMT_STATUS Status) {
        std::unique_lock Lock(FLock);
        // Rechecks the whole report list at each wake and at the start. It returns false if the
        // status has not appeared after 30 seconds.
        return FChanged.wait_for(Lock, std::chrono::seconds(30), [&] {
            for (const auto& Report : Statuses) {
                if (Report.first == Status) {
                    return true;
                }
            }
            return false;
        });
    }

    struct TOutput {
        std::uint64_t NextTime = 0;
        std::uint64_t Bytes = 0;
        int Discontinuities = 0;
    };
    std::mutex FLock;
    std::condition_variable FChanged;
    std::vector<std::pair<WMT_STATUS, HRESULT>> Statuses;
    std::vector<std::thread::id> Threads;
    std::map<std::uint32_t, TOutput> Outputs;
    int Samples = 0;
};

// Widens each byte to one char16_t, which matches UTF-16 only for ASCII text such as the paths
// built here.
std::u16string Wide(const std::string& Text) {
    return std::u16string(Text.begin(), Text.end());
}

TEST(FFmpegReader, OpensDescribesAndDeliversEveryOutputToTheEndOnItsOwnThreads) {
    std::unique_ptr<IWMReader> Reader;
    ASSERT_EQ(WMCreateReader(nullptr, WMT_RIGHT_PLAYBACK, &Reader), S_OK);
    // Times are in 100-nanosecond units: 5,000,000 (half a second) is accepted, while 610,000,000
    // (61 seconds) is refused with E_INVALIDARG.
    ASSERT_EQ(Reader->NetworkConfig()->SetBufferingTime(5'000'000), S_OK);
    EXPECT_EQ(Reader->NetworkConfig()->SetBufferingTime(610'000'000), E_INVALIDARG);
    auto Recorder = std::make_shared<TRecorder>();
    ASSERT_EQ(Reader->Open(Wide(Files().TwoAudio()), Recorder, nullptr), S_OK);
    // Open only starts the work. Its result arrives later as WMT_OPENED, and that first report
    // must come from a thread other than the test's.
    ASSERT_TRUE(Recorder->WaitFor(WMT_OPENED));
    {
        const std::lock_guard Lock(Recorder->FLock);
        EXPECT_EQ(Recorder->Statuses.front(), std::make_pair(WMT_OPENED, S_OK));
        EXPECT_NE(Recorder->Threads.front(), std::this_thread::get_id());
    }

    std::uint32_t Count = 0;
    ASSERT_EQ(Reader->GetOutputCount(&Count), S_OK);
    ASSERT_EQ(Count, 2u);
    for (std::uint32_t Number = 0; Number < Count; ++Number) {
        std::unique_ptr<IWMOutputMediaProps> Props;
        ASSERT_EQ(Reader->GetOutputProps(Number, &Props), S_OK);
        std::uint32_t Size = 0;
        // Asks twice: a null type asks for the size, then storage of that many bytes, rounded up
        // to 8-byte words so the structure is aligned, receives the type.
        ASSERT_EQ(Props->GetMediaType(nullptr, &Size), S_OK);
        std::vector<std::uint64_t> Storage((Size + 7) / 8);
        auto* Type = reinterpret_cast<WM_MEDIA_TYPE*>(Storage.data());
        ASSERT_EQ(Props->GetMediaType(Type, &Size), S_OK);
        EXPECT_TRUE(Type->majortype == WMMEDIATYPE_Audio);
        ASSERT_TRUE(Type->formattype == WMFORMAT_WaveFormatEx);
        WAVEFORMATEX Wave{};
        std::memcpy(&Wave, Type->pbFormat, sizeof Wave);
        // Each output carries one of the mono sines, at 44.1 kHz, as 16-bit PCM.
        EXPECT_EQ(Wave.nChannels, 1);
        EXPECT_EQ(Wave.nSamplesPerSec, 44100u);
        EXPECT_EQ(Wave.wBitsPerSample, 16);
    }

    std::uint16_t Stream = 0;
    std::uint64_t Duration = 0;
    std::uint16_t Length = sizeof Duration;
    WMT_ATTR_DATATYPE Kind{};
    // Duration is asked for by name, into a buffer of its own size. Two seconds in 100-nanosecond
    // units is 2e7, and the result may be off by 1e5, that is 10 ms.
    ASSERT_EQ(Reader->HeaderInfo()->GetAttributeByName(
                  &Stream, u"Duration", &Kind, reinterpret_cast<std::uint8_t*>(&Duration), &Length),
              S_OK);
    EXPECT_EQ(Kind, WMT_TYPE_QWORD);
    EXPECT_NEAR(static_cast<double>(Duration), 2e7, 1e5);
    // A zero length with no buffer asks only for the size. An attribute the file lacks gives
    // ASF_E_NOTFOUND.
    Length = 0;
    EXPECT_EQ(Reader->HeaderInfo()->GetAttributeByName(&Stream, u"Author", &Kind, nullptr, &Length),
              ASF_E_NOTFOUND);

    ASSERT_EQ(Reader->Start(0, 0, 1.0F, nullptr), S_OK);
    ASSERT_TRUE(Recorder->WaitFor(WMT_EOF));
    {
        const std::lock_guard Lock(Recorder->FLock);
        for (std::uint32_t Number = 0; Number < 2; ++Number) {
            const TRecorder::TOutput& Out = Recorder->Outputs[Number];
            // Two seconds of mono 16-bit sound at 44100 Hz is 2·44100·2 = 176,400 bytes per
            // output.
            EXPECT_EQ(Out.Bytes, 2u * 44100 * 2) << "output " << Number << " delivered whole";
            EXPECT_EQ(Out.Discontinuities, 0) << "output " << Number;
        }
        // Every report came from the reader's threads and none from the test's: the opening, the
        // samples and the end alike.
        for (const std::thread::id Thread : Recorder->Threads) {
            EXPECT_NE(Thread, std::this_thread::get_id());
        }
        EXPECT_EQ(Recorder->Statuses.back(), std::make_pair(WMT_EOF, S_OK))
            << "the end is the last report";
    }
    EXPECT_EQ(Reader->Close(), S_OK);
}

TEST(FFmpegReader, NothingIsCalledAfterClose) {
    std::unique_ptr<IWMReader> Reader;
    ASSERT_EQ(WMCreateReader(nullptr, WMT_RIGHT_PLAYBACK, &Reader), S_OK);
    Reader->NetworkConfig()->SetBufferingTime(0);
    auto Recorder = std::make_shared<TRecorder>();
    ASSERT_EQ(Reader->Open(Wide(Files().TwoAudio()), Recorder, nullptr), S_OK);
    ASSERT_TRUE(Recorder->WaitFor(WMT_OPENED));
    ASSERT_EQ(Reader->Start(0, 0, 1.0F, nullptr), S_OK);
    ASSERT_TRUE(Recorder->WaitFor(WMT_STARTED));
    // Closes in the middle of delivery. The number of reports taken now must not grow during the
    // next 300 ms.
    ASSERT_EQ(Reader->Close(), S_OK);
    std::size_t Reports = 0;
    {
        const std::lock_guard Lock(Recorder->FLock);
        Reports = Recorder->Threads.size();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::lock_guard Lock(Recorder->FLock);
    EXPECT_EQ(Recorder->Threads.size(), Reports);
    // A use count of 1 means only the test's pointer is left, so the reader dropped its shared
    // pointer to the callback on Close.
    EXPECT_EQ(Recorder.use_count(), 1) << "the reader let go of the callback";
}

TEST(FFmpegReader, AFailedOpenIsReportedThroughOnStatus) {
    std::unique_ptr<IWMReader> Reader;
    ASSERT_EQ(WMCreateReader(nullptr, WMT_RIGHT_PLAYBACK, &Reader), S_OK);
    auto Recorder = std::make_shared<TRecorder>();
    // Open itself succeeds. The missing file comes back later as WMT_OPENED carrying
    // NS_E_FILE_NOT_FOUND.
    ASSERT_EQ(Reader->Open(u"/nonexistent/volnar.mp3", Recorder, nullptr), S_OK);
    ASSERT_TRUE(Recorder->WaitFor(WMT_OPENED));
    const std::lock_guard Lock(Recorder->FLock);
    EXPECT_EQ(Recorder->Statuses.front().second, NS_E_FILE_NOT_FOUND);
}

// A server that accepts and never answers: FFmpeg's open would wait for ever. Close returns at
// once (it does not wait for the open), nothing is reported afterwards, and the opening thread,
// left to notice the abort through FFmpeg's interrupt callback, ends soon after.
TEST(FFmpegReader, CloseCutsAnOpenTheServerNeverAnswersShort) {
    engine_support::THttpFixture Server;
    ASSERT_TRUE(Server.Running());
    std::unique_ptr<IWMReader> Reader;
    ASSERT_EQ(WMCreateReader(nullptr, WMT_RIGHT_PLAYBACK, &Reader), S_OK);
    auto Recorder = std::make_shared<TRecorder>();
    ASSERT_EQ(Reader->Open(Wide(Server.Url("/fault/hang")), Recorder, nullptr), S_OK);
    // Polls for up to 200 × 50 ms = 10 s until the server has seen the request, so the reader is
    // surely inside FFmpeg's open.
    for (int I = 0; I < 200 && Server.Requests("/fault/hang") == 0; ++I) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(Server.Requests("/fault/hang"), 1);
    // Starts at 7 so that a GetBufferProgress that leaves the value untouched cannot pass for 0.
    std::uint32_t Percent = 7;
    EXPECT_EQ(Reader->GetBufferProgress(&Percent, nullptr), S_OK);
    EXPECT_EQ(Percent, 0u) << "nothing is buffered before Start";
    // Exactly one reader thread is running: the one blocked in the open.
    EXPECT_EQ(ReaderThreadsRunning(), 1);

    const auto Start = std::chrono::steady_clock::now();
    EXPECT_EQ(Reader->Close(), S_OK);
    // Close must return within a second even though the open is still blocked.
    EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(1));
    EXPECT_EQ(Recorder.use_count(), 1) << "the reader let go of the callback";
    // Waits up to 100 × 20 ms = 2 s for the opening thread to notice the abort and end.
    for (int I = 0; I < 100 && ReaderThreadsRunning() != 0; ++I) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(ReaderThreadsRunning(), 0);
    const std::lock_guard Lock(Recorder->FLock);
    EXPECT_TRUE(Recorder->Statuses.empty()) << "no WMT_OPENED after Close";
}

// The buffering progress: 0 before Start, then how much of BufferingTime is queued while the
// delivery waits for it, 100 once it delivers (looked at after the end, when it surely does).
TEST(FFmpegReader, BufferProgressCountsTheBufferingTime) {
    std::unique_ptr<IWMReader> Reader;
    ASSERT_EQ(WMCreateReader(nullptr, WMT_RIGHT_PLAYBACK, &Reader), S_OK);
    ASSERT_EQ(Reader->NetworkConfig()->SetBufferingTime(10'000'000), S_OK);
    auto Recorder = std::make_shared<TRecorder>();
    ASSERT_EQ(Reader->Open(Wide(Files().TwoAudio()), Recorder, nullptr), S_OK);
    ASSERT_TRUE(Recorder->WaitFor(WMT_OPENED));
    std::uint32_t Percent = 7;
    std::uint64_t Missing = 0;
    // Before Start, the whole buffering time is missing: 0 percent, with 10,000,000 units (one
    // second) still to come.
    ASSERT_EQ(Reader->GetBufferProgress(&Percent, &Missing), S_OK);
    EXPECT_EQ(Percent, 0u);
    EXPECT_EQ(Missing, 10'000'000u);
    ASSERT_EQ(Reader->Start(0, 0, 1.0F, nullptr), S_OK);
    ASSERT_TRUE(Recorder->WaitFor(WMT_EOF));
    ASSERT_EQ(Reader->GetBufferProgress(&Percent, &Missing), S_OK);
    EXPECT_EQ(Percent, 100u);
    EXPECT_EQ(Missing, 0u);
    // One null pointer is allowed, as the earlier test passes Missing as null, but both null is
    // refused.
    EXPECT_EQ(Reader->GetBufferProgress(nullptr, nullptr), E_INVALIDARG);
    EXPECT_EQ(Reader->Close(), S_OK);
}

TEST(WMStreamedInFile, PlaysTheLastAudioOutputAndStopsExactlyAtItsSize) {
    TWMStreamedIn In;
    In.SetMaxWaitMilliseconds(10000);
    In.SetFileName(Files().TwoAudio());
    ASSERT_TRUE(In.Valid());
    // TotalTime counts whole seconds, while Size counts the bytes of the chosen output's PCM.
    EXPECT_EQ(In.TotalTime(), 2u);
    EXPECT_EQ(In.Size(), 2 * 44100 * 2) << "duration × rate × channels × bytes";
    EXPECT_EQ(In.TotalSamples(), 2 * 44100);
    In.Init();
    std::vector<std::int16_t> Samples;
    for (;;) {
        void* Buffer = nullptr;
        // Asks for 5000 bytes at a time, and a reply of 0 bytes marks the end.
        std::uint32_t Bytes = 5000;
        In.GetData(Buffer, Bytes);
        if (Bytes == 0) {
            break;
        }
        const auto* Data = static_cast<const std::int16_t*>(Buffer);
        Samples.insert(Samples.end(), Data, Data + Bytes / 2);
    }
    // Every byte the input announced was handed out, and Position stops exactly at Size.
    EXPECT_EQ(Samples.size() * 2, static_cast<std::size_t>(In.Size()));
    EXPECT_EQ(In.Position(), In.Size());
    EXPECT_FALSE(In.TimedOut());
    int Crossings = 0;
    // Counts upward crossings of zero. A 1000 Hz tone crosses about 2000 times in two seconds,
    // while the 440 Hz one would cross only about 880 times.
    for (std::size_t I = 1; I < Samples.size(); ++I) {
        if (Samples[I - 1] < 0 && Samples[I] >= 0) {
            ++Crossings;
        }
    }
    EXPECT_NEAR(Crossings, 2000, 4) << "the 1000 Hz output plays, not the 440 Hz one";
    In.Flush();
}

TEST(WMStreamedInFile, AFileWithoutSoundIsNotValid) {
    TWMStreamedIn In;
    In.SetFileName(Files().VideoOnly());
    EXPECT_FALSE(In.Valid());
    EXPECT_FALSE(In.TimedOut()) << "it opened; it just has nothing to play";
}

}  // namespace
