// Plays one address through the pipeline engine (streamed input into the DirectSound-style output
// on the null device, or on VOLNAR_SOUND_DEVICE when set) for a while and prints what it costs:
// CPU seconds, peak RSS, the time from the open to the first sample in the ring (and from the
// process start, to compare with programs measured from outside), and the underruns.
//
//   pipeline_driver URL [SECONDS]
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
    void ReadSource(void*& Buffer, std::uint32_t& Bytes) override {
        TWMStreamedIn::ReadSource(Buffer, Bytes);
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
        std::fprintf(stderr, "usage: %s URL [SECONDS]\n", argv[0]);
        return 2;
    }
    const std::string url = argv[1];
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 10;
    if (std::getenv("VOLNAR_SOUND_DEVICE") == nullptr) {
        SetSoundDeviceSpec("null");
    }

    int exitCode = 0;
    double openMs = -1;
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
        if (!input.Valid()) {
            std::fprintf(stderr, "error: cannot open %s\n", url.c_str());
            return 1;
        }
        output.Run();
        const Clock::time_point until = Clock::now() + std::chrono::seconds(seconds);
        // The UI thread's part: run what the engine's threads ask of it, now and then.
        while (Clock::now() < until && output.Status() != TOutputStatus::tosIdle) {
            CheckSynchronize();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (output.Status() == TOutputStatus::tosIdle) {
            std::fprintf(stderr, "stream ended: %s\n", output.ExceptionMessage().c_str());
            exitCode = 1;
        }
        output.Stop(false);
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
    return exitCode;
}
