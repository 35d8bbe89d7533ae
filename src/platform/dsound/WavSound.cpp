// The capturing backend: one device that plays its ring in real time into a WAV file, so that a
// headless run can be listened to and a test can measure what was played. Each new ring starts
// the file afresh; the header is rewritten after every append, so the file is a valid WAV at any
// moment, also when the program is killed. Only time spent playing is written: a stopped ring
// adds nothing.
//
// Threads: the ring's writer (via TPumpedSoundRing) and one capture thread per ring, which alone
// touches the file. Locks: none shared with the writer; the thread ends (joined) before the ring
// goes away.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/dsound/DSoundBackend.h"
#include "platform/dsound/SoundRing.h"

namespace {

using namespace std::chrono_literals;

struct TFileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using TFilePtr = std::unique_ptr<std::FILE, TFileCloser>;

void Put16(std::vector<std::uint8_t>& v, std::uint32_t x) {
    v.push_back(static_cast<std::uint8_t>(x));
    v.push_back(static_cast<std::uint8_t>(x >> 8));
}
void Put32(std::vector<std::uint8_t>& v, std::uint32_t x) {
    Put16(v, x & 0xFFFF);
    Put16(v, x >> 16);
}
void PutTag(std::vector<std::uint8_t>& v, const char* tag) {
    v.insert(v.end(), tag, tag + 4);
}

class TWavSoundRing final : public TPumpedSoundRing {
public:
    TWavSoundRing(const WAVEFORMATEX& format, std::uint32_t bytes, std::uint32_t flags,
                  TFilePtr file)
        : TPumpedSoundRing(format, bytes, flags),
          FFile(std::move(file)),
          FChunk(static_cast<std::size_t>(kPeriodFrames(format)) * format.nBlockAlign) {
        WriteHeader();
        FThread = std::thread([this] { Capture(); });
    }

    ~TWavSoundRing() override {
        FQuit.store(true);
        FThread.join();
    }

    bool HeaderWritten() const { return FHeaderOk; }

private:
    // 10 ms: the capture thread's step.
    static std::uint32_t kPeriodFrames(const WAVEFORMATEX& f) {
        return std::max<std::uint32_t>(1, f.nSamplesPerSec / 100);
    }

    void WriteHeader() {
        const bool extensible = FFormat.wFormatTag == WAVE_FORMAT_EXTENSIBLE;
        std::vector<std::uint8_t> h;
        PutTag(h, "RIFF");
        Put32(h, 0);  // patched
        PutTag(h, "WAVE");
        PutTag(h, "fmt ");
        Put32(h, extensible ? 40 : 16);
        Put16(h, FFormat.wFormatTag);
        Put16(h, FFormat.nChannels);
        Put32(h, FFormat.nSamplesPerSec);
        Put32(h, FFormat.nSamplesPerSec * FFormat.nBlockAlign);
        Put16(h, FFormat.nBlockAlign);
        Put16(h, FFormat.wBitsPerSample);
        if (extensible) {
            Put16(h, 22);
            // Readers insist on a valid-bits count; 0 (unspecified) means all of them.
            Put16(h, FFormat.wValidBitsPerSample != 0 ? FFormat.wValidBitsPerSample
                                                      : FFormat.wBitsPerSample);
            Put32(h, FFormat.dwChannelMask);
            h.insert(h.end(), FFormat.SubFormat.begin(), FFormat.SubFormat.end());
        }
        PutTag(h, "data");
        FDataSizeOffset = static_cast<long>(h.size());
        Put32(h, 0);
        FHeaderBytes = static_cast<std::uint32_t>(h.size());
        FHeaderOk = std::fwrite(h.data(), 1, h.size(), FFile.get()) == h.size() &&
                    std::fflush(FFile.get()) == 0;
    }

    void PatchSizes() {
        std::uint8_t b[4];
        const auto put = [&](long offset, std::uint32_t x) {
            for (int i = 0; i < 4; ++i) {
                b[i] = static_cast<std::uint8_t>(x >> (8 * i));
            }
            std::fseek(FFile.get(), offset, SEEK_SET);
            std::fwrite(b, 1, 4, FFile.get());
        };
        put(4, FHeaderBytes - 8 + FDataBytes);
        put(FDataSizeOffset, FDataBytes);
        std::fseek(FFile.get(), 0, SEEK_END);
        std::fflush(FFile.get());
    }

    void Capture() {
        const std::uint32_t rate = FFormat.nSamplesPerSec;
        const std::uint32_t maxFrames = kPeriodFrames(FFormat);
        auto last = std::chrono::steady_clock::now();
        std::int64_t owedNanoFrames = 0;  // frames due, times 1e9, not yet rendered
        while (!FQuit.load()) {
            std::this_thread::sleep_for(5ms);
            const auto now = std::chrono::steady_clock::now();
            owedNanoFrames +=
                std::chrono::duration_cast<std::chrono::nanoseconds>(now - last).count() *
                static_cast<std::int64_t>(rate);
            last = now;
            // A capture thread held up for long (a stopped debugger) skips ahead instead of
            // writing a burst: at most a quarter of a second is caught up.
            owedNanoFrames = std::min<std::int64_t>(owedNanoFrames, 250'000'000LL * rate);
            while (owedNanoFrames >= 1'000'000'000LL) {
                const auto frames = static_cast<std::uint32_t>(
                    std::min<std::int64_t>(owedNanoFrames / 1'000'000'000LL, maxFrames));
                owedNanoFrames -= static_cast<std::int64_t>(frames) * 1'000'000'000LL;
                if (Render(FChunk.data(), frames, false) && FHeaderOk) {
                    const std::size_t n = static_cast<std::size_t>(frames) * FBlockAlign;
                    if (std::fwrite(FChunk.data(), 1, n, FFile.get()) == n) {
                        FDataBytes += static_cast<std::uint32_t>(n);
                        PatchSizes();
                    }
                }
            }
        }
    }

    TFilePtr FFile;                    // capture thread only (after construction)
    std::vector<std::uint8_t> FChunk;  // capture thread only
    long FDataSizeOffset = 0;
    std::uint32_t FHeaderBytes = 0;
    std::uint32_t FDataBytes = 0;  // capture thread only
    bool FHeaderOk = false;
    std::atomic<bool> FQuit{false};
    std::thread FThread;
};

class TWavSoundBackend final : public TSoundBackend {
public:
    explicit TWavSoundBackend(std::string path) : FPath(std::move(path)) {}

    std::vector<TSoundDeviceInfo> Devices() override {
        TSoundDeviceInfo d;
        d.Name = "WAV: " + FPath;
        return {d};
    }

    HRESULT CreateRing(const TSoundDeviceInfo&, const WAVEFORMATEX& format, std::uint32_t bytes,
                       std::uint32_t flags, std::unique_ptr<IDirectSoundBuffer>* ring) override {
        TFilePtr file(std::fopen(FPath.c_str(), "wb"));
        if (!file) {
            return E_FAIL;
        }
        auto wav = std::make_unique<TWavSoundRing>(format, bytes, flags, std::move(file));
        if (!wav->HeaderWritten()) {
            return E_FAIL;
        }
        *ring = std::move(wav);
        return DS_OK;
    }

private:
    const std::string FPath;
};

}  // namespace

std::shared_ptr<TSoundBackend> MakeWavSoundBackend(std::string path) {
    return std::make_shared<TWavSoundBackend>(std::move(path));
}
