/*
 * Implements the shared sound ring: the PCM format check, volume-to-gain conversion, the writer's
 * staged Lock/Unlock over an atomic byte ring, and the pumped playing side. The writer calls Lock,
 * which copies the ring into staging and, through Locked, records the play position the region is
 * meant for. It then writes into staging, and Unlock copies those bytes back into the ring and,
 * through Stored, stamps each frame with its target position. Render claims a period by advancing
 * FHandedOver, plays only the frames whose stamp equals the position being played, and then
 * publishes FReleased as the new play cursor.
 */
#include "platform/dsound/SoundRing.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Q16 fixed point: 65536 is a gain of 1.0.
constexpr std::int32_t kUnityGain = 1 << 16;

// Decodes one little-endian sample to a signed value. 8-bit samples are unsigned with zero at 128.
// A 24-bit sample is placed in the top three bytes and shifted back down to carry its sign; for
// example, bytes FF FF FF give 0xFFFFFF00 >> 8 = -1.
std::int32_t ReadSample(const std::atomic<std::uint8_t>* p, std::uint32_t bytes) {
    const auto b = [p](int i) {
        return static_cast<std::uint32_t>(p[i].load(std::memory_order_relaxed));
    };
    switch (bytes) {
        case 1:
            return static_cast<std::int32_t>(b(0)) - 128;
        case 2:
            return static_cast<std::int16_t>(b(0) | (b(1) << 8));
        case 3:
            return static_cast<std::int32_t>((b(0) << 8) | (b(1) << 16) | (b(2) << 24)) >> 8;
        default:
            return static_cast<std::int32_t>(b(0) | (b(1) << 8) | (b(2) << 16) | (b(3) << 24));
    }
}

// The inverse of ReadSample for 1 to 4 bytes, low byte first; the value must already fit the
// width.
void WriteSample(std::uint8_t* out, std::uint32_t bytes, std::int32_t s) {
    const auto u = static_cast<std::uint32_t>(s);
    switch (bytes) {
        case 1:
            out[0] = static_cast<std::uint8_t>(s + 128);
            break;
        case 2:
            out[0] = static_cast<std::uint8_t>(u);
            out[1] = static_cast<std::uint8_t>(u >> 8);
            break;
        case 3:
            out[0] = static_cast<std::uint8_t>(u);
            out[1] = static_cast<std::uint8_t>(u >> 8);
            out[2] = static_cast<std::uint8_t>(u >> 16);
            break;
        default:
            out[0] = static_cast<std::uint8_t>(u);
            out[1] = static_cast<std::uint8_t>(u >> 8);
            out[2] = static_cast<std::uint8_t>(u >> 16);
            out[3] = static_cast<std::uint8_t>(u >> 24);
            break;
    }
}

}  // namespace

bool IsPlayableFormat(const WAVEFORMATEX& f) {
    if (f.wFormatTag == WAVE_FORMAT_EXTENSIBLE) {
        // An extensible header needs cbSize of at least 22 to carry the SubFormat that is checked
        // here.
        if (f.cbSize < 22 || f.SubFormat != KSDATAFORMAT_SUBTYPE_PCM) {
            return false;
        }
    } else if (f.wFormatTag != WAVE_FORMAT_PCM) {
        return false;
    }
    const bool bitsOk = f.wBitsPerSample == 8 || f.wBitsPerSample == 16 || f.wBitsPerSample == 24 ||
                        f.wBitsPerSample == 32;
    // nBlockAlign must be exactly one frame, for example 2 channels × 24 bits / 8 = 6, because the
    // ring, the stamps and the cursors all step by it.
    return bitsOk && f.nChannels >= 1 && f.nChannels <= 8 && f.nSamplesPerSec >= 1000 &&
           f.nSamplesPerSec <= 768000 && f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8;
}

std::int32_t GainForVolume(std::int32_t volume) {
    if (volume <= DSBVOLUME_MIN) {
        return 0;
    }
    if (volume >= DSBVOLUME_MAX) {
        return kUnityGain;
    }
    // Hundredths of a decibel: -600 gives 65536 × 10^-0.3 ≈ 32846, about half amplitude.
    return static_cast<std::int32_t>(std::lround(kUnityGain * std::pow(10.0, volume / 2000.0)));
}

TSoundRing::TSoundRing(const WAVEFORMATEX& format, std::uint32_t bytes, std::uint32_t flags)
    : FFormat(format),
      FSize(bytes),
      FBlockAlign(format.nBlockAlign),
      FFlags(flags),
      FRing(std::make_unique<std::atomic<std::uint8_t>[]>(bytes)),
      FStaging(std::make_unique<std::uint8_t[]>(bytes)),
      FGain(kUnityGain) {
    // Fills the ring with the format's silence, 128 for unsigned 8-bit and 0 otherwise.
    const std::uint8_t silence = format.wBitsPerSample == 8 ? 128 : 0;
    for (std::uint32_t i = 0; i < bytes; ++i) {
        FRing[i].store(silence, std::memory_order_relaxed);
    }
}

HRESULT TSoundRing::Lock(std::uint32_t dwOffset, std::uint32_t dwBytes, void** ppvAudioPtr1,
                         std::uint32_t* pdwAudioBytes1, void** ppvAudioPtr2,
                         std::uint32_t* pdwAudioBytes2, std::uint32_t dwFlags) {
    if (ppvAudioPtr1 == nullptr || pdwAudioBytes1 == nullptr) {
        return DSERR_INVALIDPARAM;
    }
    // The current write cursor replaces dwOffset, and a failure such as a lost device is returned
    // as is.
    if (dwFlags & DSBLOCK_FROMWRITECURSOR) {
        std::uint32_t play = 0;
        const HRESULT hr = GetCurrentPosition(&play, &dwOffset);
        if (FAILED(hr)) {
            return hr;
        }
    }
    if (dwFlags & DSBLOCK_ENTIREBUFFER) {
        dwBytes = FSize;
    }
    if (dwOffset >= FSize || dwBytes == 0 || dwBytes > FSize) {
        return DSERR_INVALIDPARAM;
    }
    // Splits a region that runs past the end of the ring. With FSize 1000, offset 800 and 300
    // bytes, n1 is 200 and n2 is 100 from offset 0.
    const std::uint32_t n1 = std::min(dwBytes, FSize - dwOffset);
    const std::uint32_t n2 = dwBytes - n1;
    if (n2 != 0 && (ppvAudioPtr2 == nullptr || pdwAudioBytes2 == nullptr)) {
        return DSERR_INVALIDPARAM;
    }
    // Called before the copy so that a pumped ring ties the region to the play position that
    // follows the current write cursor.
    Locked(dwOffset);
    // The regions show what the ring holds, as a reader of a locked buffer expects.
    for (std::uint32_t i = 0; i < n1; ++i) {
        // Staging is refilled from the ring, so a region the writer only partly overwrites still
        // holds the ring's bytes in the rest.
        FStaging[dwOffset + i] = FRing[dwOffset + i].load(std::memory_order_relaxed);
    }
    for (std::uint32_t i = 0; i < n2; ++i) {
        FStaging[i] = FRing[i].load(std::memory_order_relaxed);
    }
    *ppvAudioPtr1 = FStaging.get() + dwOffset;
    *pdwAudioBytes1 = n1;
    if (ppvAudioPtr2 != nullptr) {
        *ppvAudioPtr2 = n2 != 0 ? FStaging.get() : nullptr;
    }
    if (pdwAudioBytes2 != nullptr) {
        *pdwAudioBytes2 = n2;
    }
    return DS_OK;
}

bool TSoundRing::InStaging(const void* p, std::uint32_t n) const {
    const auto* b = static_cast<const std::uint8_t*>(p);
    const std::uint8_t* begin = FStaging.get();
    // The pointer must lie within staging, with n bytes fitting before its end; the b <= end check
    // comes first so the subtraction stays inside the array.
    return b >= begin && b <= begin + FSize && n <= static_cast<std::uint32_t>(begin + FSize - b);
}

HRESULT TSoundRing::Unlock(void* pvAudioPtr1, std::uint32_t dwAudioBytes1, void* pvAudioPtr2,
                           std::uint32_t dwAudioBytes2) {
    // Only pointers Lock handed out are accepted; zero-length regions are skipped.
    if ((dwAudioBytes1 != 0 && !InStaging(pvAudioPtr1, dwAudioBytes1)) ||
        (dwAudioBytes2 != 0 && !InStaging(pvAudioPtr2, dwAudioBytes2))) {
        return DSERR_INVALIDPARAM;
    }
    const auto store = [this](void* p, std::uint32_t n) {
        const auto offset =
            static_cast<std::uint32_t>(static_cast<std::uint8_t*>(p) - FStaging.get());
        for (std::uint32_t i = 0; i < n; ++i) {
            // The bytes are stored before Stored stamps them with release, so a Render that sees
            // the stamp with acquire also sees these bytes.
            FRing[offset + i].store(FStaging[offset + i], std::memory_order_relaxed);
        }
        Stored(offset, n);
    };
    if (dwAudioBytes1 != 0) {
        store(pvAudioPtr1, dwAudioBytes1);
    }
    if (dwAudioBytes2 != 0) {
        store(pvAudioPtr2, dwAudioBytes2);
    }
    return DS_OK;
}

HRESULT TSoundRing::SetVolume(std::int32_t lVolume) {
    if (!(FFlags & DSBCAPS_CTRLVOLUME)) {
        return DSERR_CONTROLUNAVAIL;
    }
    if (lVolume < DSBVOLUME_MIN || lVolume > DSBVOLUME_MAX) {
        return DSERR_INVALIDPARAM;
    }
    FVolume.store(lVolume);
    // The gain is what ReadFrames applies; each ReadFrames call reads it once.
    FGain.store(GainForVolume(lVolume), std::memory_order_relaxed);
    return DS_OK;
}

HRESULT TSoundRing::GetVolume(std::int32_t* plVolume) {
    if (!(FFlags & DSBCAPS_CTRLVOLUME)) {
        return DSERR_CONTROLUNAVAIL;
    }
    if (plVolume == nullptr) {
        return DSERR_INVALIDPARAM;
    }
    *plVolume = FVolume.load();
    return DS_OK;
}

HRESULT TSoundRing::SetFormat(const WAVEFORMATEX*) {
    // The format is fixed when the ring is constructed.
    return DSERR_INVALIDCALL;
}

HRESULT TSoundRing::GetCurrentPosition(std::uint32_t* pdwCurrentPlayCursor,
                                       std::uint32_t* pdwCurrentWriteCursor) {
    std::uint64_t position = 0;
    const HRESULT hr = GetPlayPosition(&position, pdwCurrentWriteCursor);
    if (SUCCEEDED(hr) && pdwCurrentPlayCursor != nullptr) {
        *pdwCurrentPlayCursor = static_cast<std::uint32_t>(position % FSize);
    }
    return hr;
}

std::uint32_t TSoundRing::OutputFrameBytes(bool widen24) const {
    // A widened 24-bit frame takes 4 bytes per channel, so stereo takes 8 bytes instead of 6.
    return widen24 && FFormat.wBitsPerSample == 24 ? FFormat.nChannels * 4u : FBlockAlign;
}

void TSoundRing::FillSilence(std::uint8_t* out, std::uint32_t frames, bool widen24) const {
    std::memset(out, FFormat.wBitsPerSample == 8 ? 128 : 0,
                static_cast<std::size_t>(frames) * OutputFrameBytes(widen24));
}

std::uint32_t TSoundRing::ReadFrames(std::uint32_t offset, std::uint8_t* out, std::uint32_t frames,
                                     bool widen24) const {
    const std::uint32_t inBytes = FFormat.wBitsPerSample / 8u;
    const std::uint32_t outBytes = widen24 && inBytes == 3 ? 4u : inBytes;
    const std::uint32_t samples = frames * FFormat.nChannels;
    const std::int32_t gain = FGain.load(std::memory_order_relaxed);
    for (std::uint32_t i = 0; i < samples; ++i) {
        // The offset wraps to 0 at the end of the ring; a frame never straddles the end because
        // the ring size is checked as a whole number of frames.
        std::int64_t s = ReadSample(&FRing[offset], inBytes);
        if (gain != kUnityGain) {
            // Q16 multiply in 64 bits: s = 1000 at gain 32768 gives 500.
            s = (s * gain) >> 16;
        }
        if (outBytes != inBytes) {
            // Moves the 24-bit value into the top of a 32-bit sample.
            s *= 256;  // 24 -> 32 bits
        }
        WriteSample(out, outBytes, static_cast<std::int32_t>(s));
        out += outBytes;
        offset += inBytes;
        if (offset >= FSize) {
            offset = 0;
        }
    }
    return offset;
}

namespace {

// The stamp of a frame never written; no real position reaches it.
constexpr std::uint64_t kNever = ~std::uint64_t{0};

}  // namespace

TPumpedSoundRing::TPumpedSoundRing(const WAVEFORMATEX& format, std::uint32_t bytes,
                                   std::uint32_t flags)
    : TSoundRing(format, bytes, flags),
      FStamps(std::make_unique<std::atomic<std::uint64_t>[]>(bytes / FBlockAlign)) {
    for (std::uint32_t i = 0; i < bytes / FBlockAlign; ++i) {
        FStamps[i].store(kNever, std::memory_order_relaxed);
    }
}

HRESULT TPumpedSoundRing::GetPlayPosition(std::uint64_t* pPlayPosition,
                                          std::uint32_t* pdwCurrentWriteCursor) {
    // The play cursor first: the write cursor, read after it, is never behind it.
    const std::uint64_t released = FReleased.load(std::memory_order_acquire);
    const std::uint64_t handedOver = FHandedOver.load(std::memory_order_acquire);
    if (pPlayPosition != nullptr) {
        *pPlayPosition = released;
    }
    if (pdwCurrentWriteCursor != nullptr) {
        *pdwCurrentWriteCursor = static_cast<std::uint32_t>(handedOver % FSize);
    }
    return DS_OK;
}

HRESULT TPumpedSoundRing::SetCurrentPosition(std::uint32_t dwNewPosition) {
    if (dwNewPosition >= FSize) {
        return DSERR_INVALIDPARAM;
    }
    const std::uint64_t released = FReleased.load(std::memory_order_acquire);
    // Keeps the current pass and moves within it, rounded down to a frame. With FSize 1000, block
    // 4, released 2350 and a new position of 503, the result is 2000 + 503 - 3 = 2500.
    const std::uint64_t position =
        released - released % FSize + dwNewPosition - dwNewPosition % FBlockAlign;
    // Both cursors become equal, so no period is in flight from the new position.
    FHandedOver.store(position, std::memory_order_release);
    FReleased.store(position, std::memory_order_release);
    return DS_OK;
}

HRESULT TPumpedSoundRing::Play(std::uint32_t, std::uint32_t, std::uint32_t dwFlags) {
    // Only the looping ring is offered: a one-shot buffer is not what a stream player needs.
    if (!(dwFlags & DSBPLAY_LOOPING)) {
        return DSERR_INVALIDPARAM;
    }
    FPlaying.store(true, std::memory_order_release);
    return DS_OK;
}

HRESULT TPumpedSoundRing::Stop() {
    FPlaying.store(false, std::memory_order_release);
    return DS_OK;
}

void TPumpedSoundRing::Locked(std::uint32_t offset) {
    const std::uint64_t from = FHandedOver.load(std::memory_order_acquire);
    FLockOffset = offset;
    // Finds the first position at or after the write cursor that falls on offset. With FSize 1000
    // and from = 2350, offset 100 maps to 3100 and offset 400 maps to 2400.
    FLockPosition = from + (offset + FSize - from % FSize) % FSize;
}

void TPumpedSoundRing::Stored(std::uint32_t offset, std::uint32_t bytes) {
    // Maps the stored offset relative to the lock's offset, so the wrapped second region lands one
    // ring length after the end of the first.
    const std::uint64_t at = FLockPosition + (offset + FSize - FLockOffset) % FSize;
    for (std::uint32_t done = 0; done < bytes; done += FBlockAlign) {
        // Each frame is stamped only after its bytes are in the ring.
        FStamps[(offset + done) / FBlockAlign].store(at + done, std::memory_order_release);
    }
}

bool TPumpedSoundRing::Render(std::uint8_t* out, std::uint32_t frames, bool widen24) {
    // While stopped, both cursors stand still.
    if (!FPlaying.load(std::memory_order_acquire)) {
        FillSilence(out, frames, widen24);
        return false;
    }
    const std::uint64_t bytes = std::uint64_t{frames} * FBlockAlign;
    std::uint64_t from = FHandedOver.load(std::memory_order_acquire);
    // A SetCurrentPosition that came in meanwhile wins: the period starts there.
    while (!FHandedOver.compare_exchange_weak(from, from + bytes, std::memory_order_acq_rel)) {
    }
    const std::uint32_t outFrameBytes = OutputFrameBytes(widen24);
    for (std::uint64_t at = from; at < from + bytes; at += FBlockAlign, out += outFrameBytes) {
        const auto offset = static_cast<std::uint32_t>(at % FSize);
        // Plays a frame only if it was written for exactly this position; a stale stamp or kNever
        // gives silence.
        if (FStamps[offset / FBlockAlign].load(std::memory_order_acquire) == at) {
            ReadFrames(offset, out, 1, widen24);
        } else {
            FillSilence(out, 1, widen24);
        }
    }
    // Publishes the play cursor only after the period is read; GetPlayPosition reads it with
    // acquire.
    FReleased.store(from + bytes, std::memory_order_release);
    return true;
}
