// Plays one address through the pipeline engine (streamed input into the DirectSound-style output
// on the null device, or on VOLNAR_SOUND_DEVICE when set) for a while and prints what it costs:
// CPU seconds, peak RSS, the time from the open to the first sample in the ring (and from the
// process start, to compare with programs measured from outside), and the underruns.
//
//   pipeline_driver URL [SECONDS] [--run-opens] [--pause-at MS] [--stop-at MS]
//
// --run-opens  names the address and runs, as the playback adapter does: the stream opens on the
//              output's worker (without it the driver opens it first with Valid, on this thread)
// --pause-at   MS after the run started: times Pause and Resume (pause_ms, resume_ms)
// --stop-at    MS after the run started: times Stop(false) (stop_ms) and ends the play
// These use only calls the engine has always had, so one source measures it before and after a
// change (bench/stop_latency.sh).
//
// The output is configured as the main window configures it (170 ms ring, prefetch).
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <thread>

#include "audio/DXAudioOut.h"
#include "audio/Synchronize.h"
#include "audio/WMStreamedIn.h"
#include "platform/dsound/DSoundApi.h"

namespace {

using Clock = std::chrono::steady_clock;
const Clock::time_point processStart = Clock::now();

// Notes when the output's worker first gets PCM: the first fill goes straight into the ring.
class TTimedStreamedIn final : public TWMStreamedIn {
public:
    std::atomic<std::int64_t> FirstSampleNs{-1};

protected:
    // The output reads through ReadSourceFor (a bounded wait); ReadSource is the older way in.
    void ReadSource(void*& Buffer, std::uint32_t& Bytes) override {
        TWMStreamedIn::ReadSource(Buffer, Bytes);
        Note(Bytes);
    }
    TDataResult ReadSourceFor(void*& Buffer, std::uint32_t& Bytes,
                              std::uint32_t WaitMilliseconds) override {
        const TDataResult Result = TWMStreamedIn::ReadSourceFor(Buffer, Bytes, WaitMilliseconds);
        Note(Result == TDataResult::drData ? Bytes : 0);
        return Result;
    }

private:
    void Note(std::uint32_t Bytes) {
        if (Bytes > 0 && FirstSampleNs.load(std::memory_order_relaxed) < 0) {
            FirstSampleNs.store(
                std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - processStart)
                    .count());
        }
    }
};

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: %s URL [SECONDS] [--run-opens] [--pause-at MS] [--stop-at MS]\n",
                     argv[0]);
        return 2;
    }
    const std::string url = argv[1];
    int seconds = 10;
    bool runOpens = false;
    long pauseAt = -1;
    long stopAt = -1;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--run-opens") {
            runOpens = true;
        } else if (arg == "--pause-at" && i + 1 < argc) {
            pauseAt = std::atol(argv[++i]);
        } else if (arg == "--stop-at" && i + 1 < argc) {
            stopAt = std::atol(argv[++i]);
        } else {
            seconds = std::atoi(argv[i]);
        }
    }
    if (std::getenv("VOLNAR_SOUND_DEVICE") == nullptr) {
        SetSoundDeviceSpec("null");
    }

    int exitCode = 0;
    double openMs = -1;
    double pauseMs = -1;
    double resumeMs = -1;
    double stopMs = -1;
    std::uint32_t underruns = 0;
    std::int64_t firstNs = -1;
    try {
        TTimedStreamedIn input;
        input.SetBufferingTime(2);
        input.SetEnableHTTP(true);
        input.SetMaxWaitMilliseconds(10000);
        TDXAudioOut output;
        output.SetInput(&input);
        output.SetLatency(170);
        output.SetPollingInterval(170);
        output.SetFramesInBuffer(44100);
        output.SetPrefetchData(true);

        input.SetFileName(url);
        const Clock::time_point opened = Clock::now();
        openMs = Ms(opened - processStart);
        if (!runOpens && !input.Valid()) {
            std::fprintf(stderr, "error: cannot open %s\n", url.c_str());
            return 1;
        }
        output.Run();
        const Clock::time_point started = Clock::now();
        const Clock::time_point until = started + std::chrono::seconds(seconds);
        const auto timed = [](auto&& call) {
            const Clock::time_point from = Clock::now();
            call();
            return Ms(Clock::now() - from);
        };
        const auto due = [&](long at) {
            return at >= 0 && Clock::now() >= started + std::chrono::milliseconds(at);
        };
        // The UI thread's part: run what the engine's threads ask of it, now and then.
        while (Clock::now() < until && output.Status() != TOutputStatus::tosIdle && !due(stopAt)) {
            CheckSynchronize();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (due(pauseAt) && pauseMs < 0) {
                pauseMs = timed([&] { output.Pause(); });
                resumeMs = timed([&] { output.Resume(); });
            }
        }
        if (output.Status() == TOutputStatus::tosIdle) {
            std::fprintf(stderr, "stream ended: %s\n", output.ExceptionMessage().c_str());
            exitCode = 1;
        }
        stopMs = timed([&] { output.Stop(false); });
        underruns = output.Underruns();
        firstNs = input.FirstSampleNs.load();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "error: %s\n", error.what());
        return 1;
    }

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 +
                       usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
    std::printf("first_sample_ms %.1f\n", firstNs < 0 ? -1.0 : firstNs / 1e6 - openMs);
    std::printf("first_sample_from_start_ms %.1f\n", firstNs < 0 ? -1.0 : firstNs / 1e6);
    std::printf("cpu_s %.3f\n", cpu);
    std::printf("peak_rss_kib %ld\n", usage.ru_maxrss);
    std::printf("underruns %u\n", underruns);
    if (pauseMs >= 0) {
        std::printf("pause_ms %.1f\n", pauseMs);
        std::printf("resume_ms %.1f\n", resumeMs);
    }
    if (stopAt >= 0) {
        std::printf("stop_ms %.1f\n", stopMs);
    }
    return exitCode;
}
