// DSoundWrapper: the output's sound device, its primary and secondary buffers, and the writer's
// bookkeeping over the ring: where to write next, how much room there is, and whether the play
// cursor has overtaken the writer (an underflow). The writer keeps its place as a running byte
// count beside the device's play position (GetPlayPosition), so a play cursor that has passed it
// is seen however far it went; a writer found overtaken goes on at the write cursor, never
// behind the play cursor, where what it wrote would sound a pass late.
//
// Threads: the output's worker owns everything here while it runs; the UI thread stops and
// restarts the ring around a pause (the worker is parked then) and sets the volume at any time.
// Lock: BufferCS guards only the existence of the secondary buffer, so that a volume write never
// meets a buffer being released; it is a leaf and never held while a device is opened or closed.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/dsound/DSoundApi.h"

struct DSoundWrapper {
    std::unique_ptr<IDirectSound> dsw_pDirectSound;
    std::unique_ptr<IDirectSoundBuffer> dsw_OutputBuffer;  // replaced under BufferCS
    std::uint32_t dsw_WriteOffset = 0;
    std::uint32_t dsw_OutputSize = 0;
    std::uint32_t dsw_BytesPerFrame = 0;
    std::int64_t dsw_CounterTicksPerBuffer = 0;
    std::int64_t dsw_LastPlayTime = 0;
    std::uint32_t dsw_LastPlayCursor = 0;
    std::uint64_t dsw_LastPlayPosition = 0;  // the device's play position at the last query
    std::uint64_t dsw_WritePosition = 0;     // dsw_WriteOffset on the same running count
    std::uint32_t dsw_OutputUnderflows = 0;
    std::atomic<std::int32_t> dsw_OutputRunning{0};
    double dsw_FramesWritten = 0;
    double dsw_FramesPlayed = 0;
    // Capture side: never used for playback.
    void* dsw_pDirectSoundCapture = nullptr;
    void* dsw_InputBuffer = nullptr;
    std::uint32_t dsw_ReadOffset = 0;
    std::uint32_t dsw_InputSize = 0;
    std::unique_ptr<IDirectSoundBuffer> dsw_PrimaryBuffer;

    std::mutex BufferCS;

    // Releases everything and zeroes the bookkeeping.
    void Clear();
    HRESULT CreateSoundDevice(const GUID* lpGUID);
    HRESULT CreateSoundBuffers(HWND Window, const WAVEFORMATEX& Format, std::uint32_t Bytes);
    // Room between the writer and the play cursor, counting underflows on the way.
    HRESULT QueryFreeBytes(std::uint32_t& EmptyBytes);
    // Writes at the writer's place, which is looked at first: a writer held up since its last
    // query goes on at the write cursor.
    HRESULT WriteBytes(const std::uint8_t* Data, std::uint32_t NumBytes);
    HRESULT FillSilence(std::uint8_t Value);
    HRESULT StartBuffer();
    HRESULT StopBuffer();
    HRESULT RestartBuffer();
    void ReleaseSound();
    bool HasOutputBuffer();
    // DSERR_CONTROLUNAVAIL and the other answers of the buffer; S_FALSE-like 1 without a buffer.
    HRESULT WriteVolume(std::int32_t Volume);
    HRESULT ReadVolume(std::int32_t& Volume);
};

inline constexpr HRESULT DSW_NOBUFFER = 1;
