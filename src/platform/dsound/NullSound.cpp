// The null backend: devices that play by the sound clock and discard what they play. The play
// cursor is worked out from the clock whenever it is asked for, so a test that drives the clock
// decides exactly how far the device has played. A "lost" device stands for one the sound server
// took away: once started, its rings answer DSERR_BUFFERLOST.
//
// Threads: the ring's writer and whoever stops or starts it. Lock: FMutex guards the play state
// (there is no playing thread here, so nothing real-time waits on it).
#include <algorithm>
#include <mutex>
#include <string>

#include "platform/dsound/DSoundBackend.h"
#include "platform/dsound/DSoundClock.h"
#include "platform/dsound/SoundRing.h"

namespace {

class TNullSoundRing final : public TSoundRing {
public:
    TNullSoundRing(const WAVEFORMATEX& format, std::uint32_t bytes, std::uint32_t flags, bool lost)
        : TSoundRing(format, bytes, flags),
          FLost(lost),
          FClock(CurrentSoundClock()),
          FFrequency(FClock->Frequency()),
          FFrames(bytes / format.nBlockAlign),
          FLeadFrames(std::min<std::uint32_t>(format.nSamplesPerSec / 100, FFrames - 1)) {}

    HRESULT GetPlayPosition(std::uint64_t* play, std::uint32_t* write) override {
        const std::lock_guard lock(FMutex);
        if (FLost && FPlaying) {
            return DSERR_BUFFERLOST;
        }
        const std::uint64_t frame = PlayedFrames();
        if (play != nullptr) {
            *play = frame * FBlockAlign;
        }
        if (write != nullptr) {
            *write = static_cast<std::uint32_t>((frame + (FPlaying ? FLeadFrames : 0)) % FFrames *
                                                FBlockAlign);
        }
        return DS_OK;
    }

    HRESULT SetCurrentPosition(std::uint32_t position) override {
        if (position >= FSize) {
            return DSERR_INVALIDPARAM;
        }
        const std::lock_guard lock(FMutex);
        const std::uint64_t played = PlayedFrames();
        FStartFrame = played - played % FFrames + position / FBlockAlign;
        FStartTicks = FClock->Counter();
        return DS_OK;
    }

    HRESULT Play(std::uint32_t, std::uint32_t, std::uint32_t flags) override {
        if (!(flags & DSBPLAY_LOOPING)) {
            return DSERR_INVALIDPARAM;
        }
        const std::lock_guard lock(FMutex);
        if (!FPlaying) {
            FStartTicks = FClock->Counter();
            FPlaying = true;
        }
        return DS_OK;
    }

    HRESULT Stop() override {
        const std::lock_guard lock(FMutex);
        FStartFrame = PlayedFrames();
        FPlaying = false;
        return DS_OK;
    }

private:
    // The play position in frames, never wrapping. Called with FMutex held.
    std::uint64_t PlayedFrames() {
        if (!FPlaying || FFrequency <= 0) {
            return FStartFrame;
        }
        const std::int64_t elapsed = FClock->Counter() - FStartTicks;
        if (elapsed <= 0) {
            return FStartFrame;
        }
        // Whole seconds apart from the rest, so that days of play do not overflow.
        const std::int64_t rate = FFormat.nSamplesPerSec;
        const std::int64_t frames =
            elapsed / FFrequency * rate + elapsed % FFrequency * rate / FFrequency;
        return FStartFrame + static_cast<std::uint64_t>(frames);
    }

    const bool FLost;
    const std::shared_ptr<TSoundClock> FClock;
    const std::int64_t FFrequency;
    const std::uint32_t FFrames;
    const std::uint32_t FLeadFrames;
    std::mutex FMutex;
    bool FPlaying = false;          // guarded by FMutex
    std::uint64_t FStartFrame = 0;  // guarded by FMutex: the position when play (re)started
    std::int64_t FStartTicks = 0;   // guarded by FMutex
};

class TNullSoundBackend final : public TSoundBackend {
public:
    TNullSoundBackend(int count, bool lost) : FCount(count), FLost(lost) {}

    std::vector<TSoundDeviceInfo> Devices() override {
        std::vector<TSoundDeviceInfo> devices;
        for (int i = 0; i < FCount; ++i) {
            TSoundDeviceInfo d;
            if (i == 0) {
                d.Name = "Primary Sound Driver";
            } else {
                d.Name = "Null Output " + std::to_string(i + 1);
                d.Id = DeviceIdForName(d.Name);
            }
            devices.push_back(std::move(d));
        }
        return devices;
    }

    HRESULT CreateRing(const TSoundDeviceInfo&, const WAVEFORMATEX& format, std::uint32_t bytes,
                       std::uint32_t flags, std::unique_ptr<IDirectSoundBuffer>* ring) override {
        *ring = std::make_unique<TNullSoundRing>(format, bytes, flags, FLost);
        return DS_OK;
    }

private:
    const int FCount;
    const bool FLost;
};

}  // namespace

std::shared_ptr<TSoundBackend> MakeNullSoundBackend(int deviceCount, bool lost) {
    return std::make_shared<TNullSoundBackend>(deviceCount, lost);
}
