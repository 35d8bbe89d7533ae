// The SDL 2 backend: the real sound device. Each ring opens an SDL audio device in its own format
// (8, 16, 24 or 32-bit PCM, 1 to 8 channels; SDL converts to what the hardware takes) whose
// callback plays the ring from the play cursor.
//
// Threads: SDL's audio thread runs the callback; the writer and SDL management calls come from
// the engine's threads. Locks: SdlMutex() serialises SDL's init, enumeration, open and close. The
// callback takes no lock at all (the ring is lock-free), so opening and closing a device never
// holds a lock the callback needs, and the callback never waits or allocates.
#include <SDL.h>

#include <algorithm>
#include <mutex>

#include "platform/dsound/DSoundBackend.h"
#include "platform/dsound/SoundRing.h"

namespace {

std::mutex& SdlMutex() {
    static std::mutex m;
    return m;
}

// Called with SdlMutex held. SDL's audio subsystem stays up for the life of the process once it
// came up; a machine without any audio driver simply has no devices.
bool SdlAudioUp() {
    static bool up = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    return up;
}

// About 40 ms of frames, as a power of two as SDL prefers: the chunk SDL's thread takes from the
// ring at a time. With 10 ms periods every wake-up of that thread that came 10 ms late on a busy
// machine was a dropout; 40 ms ride that out, and the output's ring (170 ms, topped up every
// 56 ms) still holds two periods and more. By itself SDL's PulseAudio driver would have the server
// hold just one period; RequestSoundServerBuffer (SoundServerBuffer.h) makes that deeper.
Uint16 PeriodFrames(std::uint32_t rate) {
    Uint16 frames = 64;
    while (frames < rate / 25 && frames < 8192) {
        frames = static_cast<Uint16>(frames * 2);
    }
    return frames;
}

class TSdlSoundRing final : public TPumpedSoundRing {
public:
    TSdlSoundRing(const WAVEFORMATEX& format, std::uint32_t bytes, std::uint32_t flags)
        : TPumpedSoundRing(format, bytes, flags),
          FWiden24(format.wBitsPerSample == 24),
          FOutFrameBytes(OutputFrameBytes(FWiden24)) {}

    ~TSdlSoundRing() override { Close(); }

    // A device that SDL has lost (the sound server went away) never plays again: its cursor
    // stands still for good, which the writer must be able to tell from a device that has not
    // begun to play yet.
    HRESULT GetPlayPosition(std::uint64_t* pPlayPosition,
                            std::uint32_t* pdwCurrentWriteCursor) override {
        if (SDL_GetAudioDeviceStatus(FDevice) == SDL_AUDIO_STOPPED) {
            return DSERR_BUFFERLOST;
        }
        return TPumpedSoundRing::GetPlayPosition(pPlayPosition, pdwCurrentWriteCursor);
    }

    HRESULT Open(const char* deviceName) {
        SDL_AudioSpec want{};
        want.freq = static_cast<int>(FFormat.nSamplesPerSec);
        switch (FFormat.wBitsPerSample) {
            case 8:
                want.format = AUDIO_U8;
                break;
            case 16:
                want.format = AUDIO_S16LSB;
                break;
            default:
                want.format = AUDIO_S32LSB;  // 24-bit samples are widened by the callback
                break;
        }
        want.channels = static_cast<Uint8>(FFormat.nChannels);
        want.samples = PeriodFrames(FFormat.nSamplesPerSec);
        want.callback = &TSdlSoundRing::Callback;
        want.userdata = this;
        SDL_AudioSpec have{};
        const std::lock_guard lock(SdlMutex());
        if (!SdlAudioUp()) {
            return DSERR_NODRIVER;
        }
        FDevice = SDL_OpenAudioDevice(deviceName, 0, &want, &have, 0);
        if (FDevice == 0) {
            return DSERR_ALLOCATED;
        }
        // The device runs from now on; until Play the callback plays silence.
        SDL_PauseAudioDevice(FDevice, 0);
        return DS_OK;
    }

private:
    void Close() {
        if (FDevice != 0) {
            const std::lock_guard lock(SdlMutex());
            SDL_CloseAudioDevice(FDevice);  // returns after the last callback
            FDevice = 0;
        }
    }

    static void SDLCALL Callback(void* userdata, Uint8* stream, int len) {
        auto* self = static_cast<TSdlSoundRing*>(userdata);
        const auto frames = static_cast<std::uint32_t>(len) / self->FOutFrameBytes;
        self->Render(stream, frames, self->FWiden24);
    }

    const bool FWiden24;
    const std::uint32_t FOutFrameBytes;
    SDL_AudioDeviceID FDevice = 0;
};

class TSdlSoundBackend final : public TSoundBackend {
public:
    std::vector<TSoundDeviceInfo> Devices() override {
        std::vector<TSoundDeviceInfo> devices;
        const std::lock_guard lock(SdlMutex());
        if (!SdlAudioUp()) {
            return devices;
        }
        TSoundDeviceInfo primary;
        primary.Name = "Primary Sound Driver";
        devices.push_back(primary);
        const int count = SDL_GetNumAudioDevices(0);
        for (int i = 0; i < count; ++i) {
            const char* name = SDL_GetAudioDeviceName(i, 0);
            if (name == nullptr) {
                continue;
            }
            TSoundDeviceInfo d;
            d.Name = name;
            d.Id = DeviceIdForName(d.Name);
            devices.push_back(std::move(d));
        }
        return devices;
    }

    HRESULT CreateRing(const TSoundDeviceInfo& device, const WAVEFORMATEX& format,
                       std::uint32_t bytes, std::uint32_t flags,
                       std::unique_ptr<IDirectSoundBuffer>* ring) override {
        auto sdl = std::make_unique<TSdlSoundRing>(format, bytes, flags);
        const bool isDefault = device.Id == GUID{};
        const HRESULT hr = sdl->Open(isDefault ? nullptr : device.Name.c_str());
        if (FAILED(hr)) {
            return hr;
        }
        *ring = std::move(sdl);
        return DS_OK;
    }
};

}  // namespace

std::shared_ptr<TSoundBackend> MakeSdlSoundBackend() {
    static const std::shared_ptr<TSoundBackend> backend = std::make_shared<TSdlSoundBackend>();
    return backend;
}
