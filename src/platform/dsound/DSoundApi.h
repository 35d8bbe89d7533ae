// The sound-device interface the pipeline's output is written against, shaped like DirectSound:
// device enumeration, a device, a primary buffer that takes the output format and secondary
// buffers that the device plays as byte rings. Backends (SDL 2, null, WAV capture) live behind it;
// VOLNAR_SOUND_DEVICE picks one (see DSoundBackend.h).
//
// Threads: a device and its buffers may be used from any thread, but each buffer by one writer at
// a time (Lock/Unlock, cursor and play state). Volume may be set from another thread while the
// writer works; the playing side reads it without a lock.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

using HRESULT = std::int32_t;
using HWND = void*;

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT DS_OK = 0;
inline constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT DSERR_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT DSERR_INVALIDPARAM = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT DSERR_ALLOCATED = static_cast<HRESULT>(0x8878000Au);
inline constexpr HRESULT DSERR_CONTROLUNAVAIL = static_cast<HRESULT>(0x8878001Eu);
inline constexpr HRESULT DSERR_INVALIDCALL = static_cast<HRESULT>(0x88780032u);
inline constexpr HRESULT DSERR_BADFORMAT = static_cast<HRESULT>(0x88780064u);
inline constexpr HRESULT DSERR_NODRIVER = static_cast<HRESULT>(0x88780078u);
inline constexpr HRESULT DSERR_BUFFERLOST = static_cast<HRESULT>(0x88780096u);

inline constexpr bool FAILED(HRESULT hr) {
    return hr < 0;
}
inline constexpr bool SUCCEEDED(HRESULT hr) {
    return hr >= 0;
}

inline constexpr std::uint32_t DSSCL_NORMAL = 1;
inline constexpr std::uint32_t DSSCL_PRIORITY = 2;
inline constexpr std::uint32_t DSSCL_EXCLUSIVE = 3;

inline constexpr std::uint32_t DSBCAPS_PRIMARYBUFFER = 0x1;
inline constexpr std::uint32_t DSBCAPS_CTRLFREQUENCY = 0x20;
inline constexpr std::uint32_t DSBCAPS_CTRLPAN = 0x40;
inline constexpr std::uint32_t DSBCAPS_CTRLVOLUME = 0x80;
inline constexpr std::uint32_t DSBCAPS_GETCURRENTPOSITION2 = 0x10000;
inline constexpr std::uint32_t DSBCAPS_GLOBALFOCUS = 0x8000;

inline constexpr std::uint32_t DSBLOCK_FROMWRITECURSOR = 0x1;
inline constexpr std::uint32_t DSBLOCK_ENTIREBUFFER = 0x2;
inline constexpr std::uint32_t DSBPLAY_LOOPING = 0x1;

inline constexpr std::int32_t DSBVOLUME_MIN = -10000;
inline constexpr std::int32_t DSBVOLUME_MAX = 0;

inline constexpr std::uint16_t WAVE_FORMAT_PCM = 1;
inline constexpr std::uint16_t WAVE_FORMAT_EXTENSIBLE = 0xFFFE;

// A device id; all zero for the default device.
using GUID = std::array<std::uint8_t, 16>;

// KSDATAFORMAT_SUBTYPE_PCM, 00000001-0000-0010-8000-00aa00389b71, in its in-memory byte order.
inline constexpr GUID KSDATAFORMAT_SUBTYPE_PCM = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                                  0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// WAVEFORMATEX with the WAVEFORMATEXTENSIBLE tail; the tail counts only when wFormatTag is
// WAVE_FORMAT_EXTENSIBLE (cbSize 22).
struct WAVEFORMATEXTENSIBLE {
    std::uint16_t wFormatTag = WAVE_FORMAT_PCM;
    std::uint16_t nChannels = 0;
    std::uint32_t nSamplesPerSec = 0;
    std::uint32_t nAvgBytesPerSec = 0;
    std::uint16_t nBlockAlign = 0;
    std::uint16_t wBitsPerSample = 0;
    std::uint16_t cbSize = 0;
    std::uint16_t wValidBitsPerSample = 0;
    std::uint32_t dwChannelMask = 0;
    GUID SubFormat{};
};
using WAVEFORMATEX = WAVEFORMATEXTENSIBLE;

struct DSBUFFERDESC {
    std::uint32_t dwSize = 36;
    std::uint32_t dwFlags = 0;
    std::uint32_t dwBufferBytes = 0;
    std::uint32_t dwReserved = 0;
    const WAVEFORMATEX* lpwfxFormat = nullptr;
};

class IDirectSoundBuffer {
public:
    virtual ~IDirectSoundBuffer() = default;

    // Maps [dwOffset, dwOffset + dwBytes) of the ring: the first region up to the ring's end, the
    // second (non-empty only when the range wraps) from its start. The regions hold the ring's
    // bytes; what is written there counts at Unlock.
    virtual HRESULT Lock(std::uint32_t dwOffset, std::uint32_t dwBytes, void** ppvAudioPtr1,
                         std::uint32_t* pdwAudioBytes1, void** ppvAudioPtr2,
                         std::uint32_t* pdwAudioBytes2, std::uint32_t dwFlags) = 0;
    virtual HRESULT Unlock(void* pvAudioPtr1, std::uint32_t dwAudioBytes1, void* pvAudioPtr2,
                           std::uint32_t dwAudioBytes2) = 0;
    // The play cursor and the write cursor, a little ahead: the bytes between them are already
    // on their way to the device and must not be written. A device may begin to play (move the
    // play cursor) well after Play: a sound server starts a new stream when it is ready. A
    // device that is gone for good answers DSERR_BUFFERLOST.
    virtual HRESULT GetCurrentPosition(std::uint32_t* pdwCurrentPlayCursor,
                                       std::uint32_t* pdwCurrentWriteCursor) = 0;
    // Not in DirectSound: the play cursor as a running byte count that never wraps (the cursor
    // is its remainder by the ring's size), with the write cursor of the same moment. A writer
    // that polls tells from it exactly how far the device has played since it last looked, also
    // when that is a whole pass of the ring or more, where the cursor alone cannot tell.
    virtual HRESULT GetPlayPosition(std::uint64_t* pPlayPosition,
                                    std::uint32_t* pdwCurrentWriteCursor) = 0;
    virtual HRESULT SetCurrentPosition(std::uint32_t dwNewPosition) = 0;
    virtual HRESULT Play(std::uint32_t dwReserved1, std::uint32_t dwPriority,
                         std::uint32_t dwFlags) = 0;
    virtual HRESULT Stop() = 0;
    // Attenuation in hundredths of a decibel, DSBVOLUME_MIN (silence) to DSBVOLUME_MAX.
    virtual HRESULT SetVolume(std::int32_t lVolume) = 0;
    virtual HRESULT GetVolume(std::int32_t* plVolume) = 0;
    virtual HRESULT SetFormat(const WAVEFORMATEX* pcfxFormat) = 0;
};

class IDirectSound {
public:
    virtual ~IDirectSound() = default;
    virtual HRESULT SetCooperativeLevel(HWND hwnd, std::uint32_t dwLevel) = 0;
    virtual HRESULT CreateSoundBuffer(const DSBUFFERDESC* pcDSBufferDesc,
                                      std::unique_ptr<IDirectSoundBuffer>* ppDSBuffer,
                                      void* pUnkOuter) = 0;
};

// Called once per output device, the default device first with a null id. Returning false ends
// the enumeration. The description is UTF-16 and null-terminated.
using LPDSENUMCALLBACKW = bool (*)(const GUID* lpGuid, const char16_t* lpcstrDescription,
                                   const char16_t* lpcstrModule, void* lpContext);

HRESULT DirectSoundEnumerateW(LPDSENUMCALLBACKW lpDSEnumCallback, void* lpContext);
// A null or all-zero id opens the default device.
HRESULT DirectSoundCreate(const GUID* lpcGuid, std::unique_ptr<IDirectSound>* ppDS,
                          void* pUnkOuter);
HWND GetDesktopWindow();

// Chooses the backend in place of VOLNAR_SOUND_DEVICE: "" (SDL), "sdl", "null", "null:N" (N
// devices), "null-lost", "wav:PATH". A null spec returns to the environment variable.
void SetSoundDeviceSpec(const char* spec);
