// What each sound backend provides behind DSoundApi.h: its output devices and the rings they play.
// One file per backend: SdlSound.cpp (the real device), NullSound.cpp (a device that plays by the
// sound clock and discards), WavSound.cpp (plays in real time into a WAV file).
//
// VOLNAR_SOUND_DEVICE (or SetSoundDeviceSpec) picks one: unset, "" or "sdl" for SDL 2 (whose own
// SDL_AUDIODRIVER=dummy|disk drivers also work), "null" or "null:N" (N devices), "null-lost" (a
// null device that is gone once started), "wav:PATH".
// Anything else has no devices.
//
// Threads: Devices and CreateRing are called from the threads that enumerate and create buffers;
// each backend makes them safe to call concurrently.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/dsound/DSoundApi.h"

struct TSoundDeviceInfo {
    GUID Id{};         // all zero for the default device
    std::string Name;  // UTF-8
};

class TSoundBackend {
public:
    virtual ~TSoundBackend() = default;
    // The default device first; empty when there is no sound output at all.
    virtual std::vector<TSoundDeviceInfo> Devices() = 0;
    // A ring of `bytes` bytes in `format` (already checked playable) that `device` plays once
    // started. Its flags tell which controls it has.
    virtual HRESULT CreateRing(const TSoundDeviceInfo& device, const WAVEFORMATEX& format,
                               std::uint32_t bytes, std::uint32_t flags,
                               std::unique_ptr<IDirectSoundBuffer>* ring) = 0;
};

std::shared_ptr<TSoundBackend> MakeSdlSoundBackend();
std::shared_ptr<TSoundBackend> MakeNullSoundBackend(int deviceCount, bool lost = false);
std::shared_ptr<TSoundBackend> MakeWavSoundBackend(std::string path);

// A stable id for a named device, never all zero.
GUID DeviceIdForName(const std::string& name);
