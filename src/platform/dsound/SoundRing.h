// The secondary buffer common to every backend: a byte ring the device plays in a loop from its
// play cursor, with the writer's Lock/Unlock and the volume.
//
// Threads: one writer (Lock, Unlock, Play, Stop, cursors) at a time; one playing side (the SDL
// callback or a capture thread) reading the ring through Render; SetVolume from any thread.
// Locks: none. The ring's bytes, the play positions, the frames' stamps, the play state and the
// gain are atomics, so the playing side never waits and a writer racing it (an underflow) only
// changes what is heard. Lock hands out a staging copy of the regions; Unlock stores them into
// the ring.
//
// A played ring plays each frame once for each time it is written. Unlock stamps each frame it
// stores, after its bytes, with the play position at which it is meant to sound (the next time
// the play cursor comes to it); the playing side plays a frame only when its stamp is the
// position being played. A frame the writer has not come back to since it last played (the
// writer is late) plays as silence instead of the audio of one pass before, and a frame stored
// for a position already played never sounds: nothing plays a pass late, out of its order.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/dsound/DSoundApi.h"

// Checks a PCM format the device layer can play: 1 to 8 channels of 8, 16, 24 or 32-bit integer
// samples, plain or extensible, with a consistent block alignment.
bool IsPlayableFormat(const WAVEFORMATEX& format);

// Q16 gain for an attenuation in hundredths of a decibel; DSBVOLUME_MIN is silence.
std::int32_t GainForVolume(std::int32_t volume);

class TSoundRing : public IDirectSoundBuffer {
public:
    TSoundRing(const WAVEFORMATEX& format, std::uint32_t bytes, std::uint32_t flags);

    HRESULT Lock(std::uint32_t dwOffset, std::uint32_t dwBytes, void** ppvAudioPtr1,
                 std::uint32_t* pdwAudioBytes1, void** ppvAudioPtr2, std::uint32_t* pdwAudioBytes2,
                 std::uint32_t dwFlags) override;
    HRESULT Unlock(void* pvAudioPtr1, std::uint32_t dwAudioBytes1, void* pvAudioPtr2,
                   std::uint32_t dwAudioBytes2) override;
    HRESULT SetVolume(std::int32_t lVolume) override;
    HRESULT GetVolume(std::int32_t* plVolume) override;
    HRESULT SetFormat(const WAVEFORMATEX* pcfxFormat) override;
    // The remainder of GetPlayPosition's.
    HRESULT GetCurrentPosition(std::uint32_t* pdwCurrentPlayCursor,
                               std::uint32_t* pdwCurrentWriteCursor) override;

    const WAVEFORMATEX& Format() const { return FFormat; }
    std::uint32_t Size() const { return FSize; }

protected:
    // The writer's Lock of a region that starts at `offset`, and its Unlock of `bytes` bytes
    // from `offset` on (within the ring), called after they are stored.
    virtual void Locked(std::uint32_t /*offset*/) {}
    virtual void Stored(std::uint32_t /*offset*/, std::uint32_t /*bytes*/) {}
    // Copies `frames` frames from `offset` on into `out`, with the gain applied; 24-bit samples
    // are widened to 32 bits when `widen24` is set. Returns the offset after the last byte read.
    std::uint32_t ReadFrames(std::uint32_t offset, std::uint8_t* out, std::uint32_t frames,
                             bool widen24) const;
    // Bytes of `out` per frame for ReadFrames.
    std::uint32_t OutputFrameBytes(bool widen24) const;
    void FillSilence(std::uint8_t* out, std::uint32_t frames, bool widen24) const;

    const WAVEFORMATEX FFormat;
    const std::uint32_t FSize;
    const std::uint32_t FBlockAlign;

private:
    bool InStaging(const void* p, std::uint32_t n) const;

    const std::uint32_t FFlags;
    std::unique_ptr<std::atomic<std::uint8_t>[]> FRing;
    std::unique_ptr<std::uint8_t[]> FStaging;  // the writer's
    std::atomic<std::int32_t> FVolume{0};
    std::atomic<std::int32_t> FGain;
};

// A ring played by a thread of its own (the SDL callback, a capture thread). The playing side
// takes frames in periods: it first hands a period over (the write cursor moves past it), then
// reads it, then releases it (the play cursor follows). Between the cursors lie only the frames
// being read right now; the write cursor is where the next period starts, so a writer that
// comes back late writes the very next frames the device takes.
class TPumpedSoundRing : public TSoundRing {
public:
    TPumpedSoundRing(const WAVEFORMATEX& format, std::uint32_t bytes, std::uint32_t flags);

    HRESULT GetPlayPosition(std::uint64_t* pPlayPosition,
                            std::uint32_t* pdwCurrentWriteCursor) override;
    // Moves both cursors within the pass they are in; for a stopped ring.
    HRESULT SetCurrentPosition(std::uint32_t dwNewPosition) override;
    HRESULT Play(std::uint32_t dwReserved1, std::uint32_t dwPriority,
                 std::uint32_t dwFlags) override;
    HRESULT Stop() override;

protected:
    // The playing side: renders `frames` frames into `out` and advances the play position;
    // silence while stopped, and for frames not written for the position being played. Returns
    // whether the ring was playing. Never waits, never allocates.
    bool Render(std::uint8_t* out, std::uint32_t frames, bool widen24);

    void Locked(std::uint32_t offset) override;
    void Stored(std::uint32_t offset, std::uint32_t bytes) override;

private:
    // Play positions in bytes, never wrapping; the cursors are their remainders by the size.
    std::atomic<std::uint64_t> FHandedOver{0};  // the write cursor: the end of what was taken
    std::atomic<std::uint64_t> FReleased{0};    // the play cursor: the end of what was read
    std::atomic<bool> FPlaying{false};
    // One stamp a frame: the play position its bytes are for (set with release by Stored after
    // the bytes, read with acquire by Render); never-written frames hold kNever.
    std::unique_ptr<std::atomic<std::uint64_t>[]> FStamps;
    // The writer's: where the region of its last Lock begins, as an offset and as the play
    // position it is meant for.
    std::uint32_t FLockOffset = 0;
    std::uint64_t FLockPosition = 0;
};
