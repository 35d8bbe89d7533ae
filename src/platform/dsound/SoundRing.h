// The secondary buffer common to every backend: a byte ring the device plays in a loop from its
// play cursor, whatever the ring holds, with the writer's Lock/Unlock and the volume.
//
// Threads: one writer (Lock, Unlock, Play, Stop, cursors) at a time; one playing side (the SDL
// callback or a capture thread) reading the ring through Render; SetVolume from any thread.
// Locks: none. The ring's bytes, the play cursor, the play state and the gain are atomics, so the
// playing side never waits and a writer racing it (an underflow) only changes what is heard.
// Lock hands out a staging copy of the regions; Unlock stores them into the ring.
//
// Each frame of the ring is played once per write: Unlock marks the frames it stored as fresh,
// and the playing side takes the mark off as it plays them. A frame without the mark is one the
// writer has not come back to (it is late): the device plays silence for it and counts it,
// instead of the audio of one pass before.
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

    const WAVEFORMATEX& Format() const { return FFormat; }
    std::uint32_t Size() const { return FSize; }

protected:
    // The playing side's account of frames it had to play as silence.
    struct TStarving {
        std::uint32_t Frames = 0;  // in this call
        std::uint32_t Runs = 0;    // runs of such frames begun in this call
        bool Now = false;          // the last frame played was one; kept across calls
    };
    // Plays `frames` frames from `offset` on into `out`, with the gain applied; 24-bit samples
    // are widened to 32 bits when `widen24` is set. Frames not written since they were last
    // played come out as silence and are counted in `starving`. Returns the offset after the
    // last byte read. The playing side only.
    std::uint32_t ReadFrames(std::uint32_t offset, std::uint8_t* out, std::uint32_t frames,
                             bool widen24, TStarving& starving);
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
    // One per frame: set (release) by Unlock after the bytes, cleared by the playing side.
    std::unique_ptr<std::atomic<bool>[]> FFresh;
    std::unique_ptr<std::uint8_t[]> FStaging;  // the writer's
    std::atomic<std::int32_t> FVolume{0};
    std::atomic<std::int32_t> FGain;
};

// A ring played by a thread of its own (the SDL callback, a capture thread): the play cursor
// moves as that thread renders, and the write cursor stands one device period ahead of it.
class TPumpedSoundRing : public TSoundRing {
public:
    TPumpedSoundRing(const WAVEFORMATEX& format, std::uint32_t bytes, std::uint32_t flags,
                     std::uint32_t leadFrames);

    HRESULT GetCurrentPosition(std::uint32_t* pdwCurrentPlayCursor,
                               std::uint32_t* pdwCurrentWriteCursor) override;
    HRESULT SetCurrentPosition(std::uint32_t dwNewPosition) override;
    HRESULT Play(std::uint32_t dwReserved1, std::uint32_t dwPriority,
                 std::uint32_t dwFlags) override;
    HRESULT Stop() override;

    // What the device played as silence while playing because the writer was late: the frames,
    // and the underruns (runs of such frames, counted once each). Any thread.
    std::uint64_t StarvedFrames() const { return FStarvedFrames.load(std::memory_order_relaxed); }
    std::uint32_t Underruns() const { return FUnderruns.load(std::memory_order_relaxed); }

protected:
    // The playing side: renders `frames` frames into `out` and advances the play cursor; silence
    // while stopped. Returns whether the ring was playing. Never waits, never allocates.
    bool Render(std::uint8_t* out, std::uint32_t frames, bool widen24);

private:
    const std::uint32_t FLeadBytes;
    std::atomic<std::uint32_t> FPlayCursor{0};
    std::atomic<bool> FPlaying{false};
    std::atomic<std::uint64_t> FStarvedFrames{0};
    std::atomic<std::uint32_t> FUnderruns{0};
    TStarving FStarving;  // the playing side only
};
