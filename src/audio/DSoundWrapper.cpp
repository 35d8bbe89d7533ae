/*
 * Drives one looping secondary buffer as a ring of dsw_OutputSize bytes. CreateSoundBuffers zeroes
 * it and puts the writer at the write cursor, and StartBuffer rewinds it and starts it looping.
 * WriteBytes and FillSilence call QueryFreeBytes, which counts played frames and moves up a writer
 * the play cursor has overtaken, and then they advance dsw_WriteOffset and dsw_WritePosition
 * together.
 */
#include "audio/DSoundWrapper.h"

#include <algorithm>
#include <cstring>

#include "platform/dsound/DSoundClock.h"

void DSoundWrapper::Clear() {
    // Buffers and device go first; zeroing the counters then lets the next run start with no
    // frames or underflows counted.
    ReleaseSound();
    dsw_WriteOffset = 0;
    dsw_OutputSize = 0;
    dsw_BytesPerFrame = 0;
    dsw_CounterTicksPerBuffer = 0;
    dsw_LastPlayTime = 0;
    dsw_LastPlayCursor = 0;
    dsw_LastPlayPosition = 0;
    dsw_WritePosition = 0;
    dsw_OutputUnderflows = 0;
    dsw_OutputRunning.store(0);
    dsw_FramesWritten = 0;
    dsw_FramesPlayed = 0;
    dsw_ReadOffset = 0;
    dsw_InputSize = 0;
}

HRESULT DSoundWrapper::CreateSoundDevice(const GUID* lpGUID) {
    return DirectSoundCreate(lpGUID, &dsw_pDirectSound, nullptr);
}

HRESULT DSoundWrapper::CreateSoundBuffers(HWND Window, const WAVEFORMATEX& Format,
                                          std::uint32_t Bytes) {
    if (!dsw_pDirectSound) {
        return DSERR_INVALIDCALL;
    }
    dsw_OutputSize = Bytes;
    dsw_OutputRunning.store(0);
    dsw_OutputUnderflows = 0;
    dsw_FramesWritten = 0;
    dsw_BytesPerFrame = Format.nBlockAlign;
    if (Window == nullptr) {
        Window = GetDesktopWindow();
    }
    HRESULT hr = dsw_pDirectSound->SetCooperativeLevel(Window, DSSCL_EXCLUSIVE);
    if (FAILED(hr)) {
        return hr;
    }

    DSBUFFERDESC primary;
    primary.dwFlags = DSBCAPS_PRIMARYBUFFER;
    hr = dsw_pDirectSound->CreateSoundBuffer(&primary, &dsw_PrimaryBuffer, nullptr);
    if (FAILED(hr)) {
        return hr;
    }
    hr = dsw_PrimaryBuffer->SetFormat(&Format);
    if (FAILED(hr)) {
        return hr;
    }

    DSBUFFERDESC secondary;
    secondary.dwFlags = DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS | DSBCAPS_CTRLVOLUME |
                        DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY;
    secondary.dwBufferBytes = Bytes;
    secondary.lpwfxFormat = &Format;
    std::unique_ptr<IDirectSoundBuffer> ring;
    hr = dsw_pDirectSound->CreateSoundBuffer(&secondary, &ring, nullptr);
    if (FAILED(hr)) {
        return hr;
    }
    {
        const std::lock_guard lock(BufferCS);
        dsw_OutputBuffer = std::move(ring);
    }

    void* p1 = nullptr;
    void* p2 = nullptr;
    std::uint32_t n1 = 0;
    std::uint32_t n2 = 0;
    hr = dsw_OutputBuffer->Lock(0, Bytes, &p1, &n1, &p2, &n2, 0);
    if (FAILED(hr)) {
        return hr;
    }
    // The whole ring is zeroed, so the device plays zeros until the writer fills it; a second
    // region is cleared only when Lock hands one back.
    std::memset(p1, 0, n1);
    if (p2 != nullptr) {
        std::memset(p2, 0, n2);
    }
    dsw_OutputBuffer->Unlock(p1, n1, p2, n2);

    std::int64_t frequency = 0;
    if (QueryPerformanceFrequency(&frequency) && frequency != 0) {
        // Ticks for one pass of the ring: 10,000,000 ticks a second, 17,640 bytes of 4-byte frames
        // (4,410 frames) at 44,100 Hz give 1,000,000; zero turns off the timing check in
        // QueryFreeBytes.
        dsw_CounterTicksPerBuffer = frequency *
                                    static_cast<std::int64_t>(Bytes / Format.nBlockAlign) /
                                    static_cast<std::int64_t>(Format.nSamplesPerSec);
    } else {
        dsw_CounterTicksPerBuffer = 0;
    }

    std::uint64_t position = 0;
    std::uint32_t write = 0;
    hr = dsw_OutputBuffer->GetPlayPosition(&position, &write);
    if (FAILED(hr)) {
        return hr;
    }
    dsw_WriteOffset = write;
    dsw_LastPlayPosition = position;
    // The write cursor on the running count: a 1,000-byte ring at position 2,300 (cursor 300) with
    // write cursor 100 gives 2,300 + 800 = 3,100.
    dsw_WritePosition = position + (write + Bytes - position % Bytes) % Bytes;
    return S_OK;
}

HRESULT DSoundWrapper::QueryFreeBytes(std::uint32_t& EmptyBytes) {
    EmptyBytes = 0;
    if (!dsw_OutputBuffer || dsw_OutputSize == 0) {
        return DSERR_INVALIDCALL;
    }
    std::uint64_t position = 0;
    std::uint32_t writeCursor = 0;
    const HRESULT hr = dsw_OutputBuffer->GetPlayPosition(&position, &writeCursor);
    if (FAILED(hr)) {
        return hr;
    }
    const auto size = static_cast<std::int64_t>(dsw_OutputSize);
    const auto playCursor = static_cast<std::uint32_t>(position % dsw_OutputSize);
    // The bytes between the cursors are on their way to the device: never to be written.
    std::int64_t gap = static_cast<std::int64_t>(writeCursor) - playCursor;
    // A 1,000-byte ring with play cursor 900 and write cursor 50 gives 50 - 900 + 1,000 = 150.
    if (gap < 0) {
        gap += size;
    }
    // What the device has played since the last look, however many passes of the ring.
    std::int64_t played = position > dsw_LastPlayPosition
                              ? static_cast<std::int64_t>(position - dsw_LastPlayPosition)
                              : 0;
    // The last position is taken in any case, so each byte played is counted once and a position
    // that has not advanced counts nothing.
    dsw_LastPlayPosition = position;
    dsw_LastPlayCursor = playCursor;

    bool overtaken = false;
    if (dsw_OutputRunning.load() != 0 && dsw_CounterTicksPerBuffer != 0) {
        // A whole pass of the ring more time than the device played (it was held, as over a
        // pause): what the ring holds is taken as late as well.
        std::int64_t now = 0;
        QueryPerformanceCounter(&now);
        const std::int64_t elapsed = now - dsw_LastPlayTime;
        dsw_LastPlayTime = now;
        // Only whole passes count: size 1,000, 1,000,000 ticks a pass and 2,500,000 ticks elapsed
        // expect 2,500; with 300 played, (2,500 - 300) / 1,000 adds 2 passes.
        const auto expected = static_cast<std::int32_t>(
            static_cast<std::uint32_t>(elapsed * size / dsw_CounterTicksPerBuffer));
        const std::int64_t wraps = (expected - played) / size;
        if (wraps > 0) {
            played += wraps * size;
            overtaken = true;
        }
    }
    dsw_FramesPlayed += static_cast<double>(played / dsw_BytesPerFrame);

    // At position 2,300 with gap 150 the write cursor is 2,450 on the running count; a writer at
    // 2,400 is late and moves there.
    if (overtaken || dsw_WritePosition < position + static_cast<std::uint64_t>(gap)) {
        // The play cursor has come to or past where the writer goes on: the writer is late. It
        // goes on at the write cursor; what the device played meanwhile it played as silence.
        if (dsw_OutputRunning.load() != 0) {
            ++dsw_OutputUnderflows;
        }
        dsw_WritePosition = position + static_cast<std::uint64_t>(gap);
        dsw_WriteOffset = writeCursor;
    }
    // One ring ahead of the play position less the writer, kept within 0 and the bytes outside the
    // gap: position 2,300, gap 150 and writer 3,000 give 300.
    const auto empty = static_cast<std::int64_t>(position + dsw_OutputSize - dsw_WritePosition);
    EmptyBytes = static_cast<std::uint32_t>(std::clamp<std::int64_t>(empty, 0, size - gap));
    return S_OK;
}

HRESULT DSoundWrapper::WriteBytes(const std::uint8_t* Data, std::uint32_t NumBytes) {
    if (NumBytes == 0) {
        return S_OK;
    }
    if (!dsw_OutputBuffer) {
        return DSERR_INVALIDCALL;
    }
    std::uint32_t free = 0;
    // The query is made for its effect on the writer: a late writer is moved to the write cursor
    // before the lock below starts there.
    HRESULT hr = QueryFreeBytes(free);
    if (FAILED(hr)) {
        return hr;
    }
    void* p1 = nullptr;
    void* p2 = nullptr;
    std::uint32_t n1 = 0;
    std::uint32_t n2 = 0;
    // A region running past the ring's end is split by Lock into n1 bytes to the end and n2 from
    // the start, which Data supplies in that order.
    hr = dsw_OutputBuffer->Lock(dsw_WriteOffset, NumBytes, &p1, &n1, &p2, &n2, 0);
    if (FAILED(hr)) {
        return hr;
    }
    std::memcpy(p1, Data, n1);
    if (p2 != nullptr && n2 != 0) {
        std::memcpy(p2, Data + n1, n2);
    }
    dsw_WriteOffset = (dsw_WriteOffset + n1 + n2) % dsw_OutputSize;
    dsw_WritePosition += n1 + n2;
    dsw_OutputBuffer->Unlock(p1, n1, p2, n2);
    dsw_FramesWritten += static_cast<double>(NumBytes / dsw_BytesPerFrame);
    return S_OK;
}

HRESULT DSoundWrapper::FillSilence(std::uint8_t Value) {
    std::uint32_t free = 0;
    HRESULT hr = QueryFreeBytes(free);
    if (FAILED(hr)) {
        return hr;
    }
    if (free == 0) {
        return S_OK;
    }
    void* p1 = nullptr;
    void* p2 = nullptr;
    std::uint32_t n1 = 0;
    std::uint32_t n2 = 0;
    hr = dsw_OutputBuffer->Lock(dsw_WriteOffset, free, &p1, &n1, &p2, &n2, 0);
    if (FAILED(hr)) {
        return hr;
    }
    std::memset(p1, Value, n1);
    if (p2 != nullptr && n2 != 0) {
        std::memset(p2, Value, n2);
    }
    dsw_WriteOffset = (dsw_WriteOffset + n1 + n2) % dsw_OutputSize;
    dsw_WritePosition += n1 + n2;
    dsw_OutputBuffer->Unlock(p1, n1, p2, n2);
    dsw_FramesWritten += static_cast<double>(free / dsw_BytesPerFrame);
    return S_OK;
}

HRESULT DSoundWrapper::StartBuffer() {
    if (!dsw_OutputBuffer) {
        return DSERR_INVALIDCALL;
    }
    // The clock restarts with the run, so the first query measures from here and not from an
    // earlier run's last look.
    QueryPerformanceCounter(&dsw_LastPlayTime);
    dsw_LastPlayCursor = 0;
    dsw_FramesPlayed = 0;
    HRESULT hr = dsw_OutputBuffer->SetCurrentPosition(0);
    if (FAILED(hr)) {
        return hr;
    }
    // A ring that has not played yet: its play position stays where the writer counted from.
    hr = dsw_OutputBuffer->GetPlayPosition(&dsw_LastPlayPosition, nullptr);
    if (FAILED(hr)) {
        return hr;
    }
    hr = dsw_OutputBuffer->Play(0, 0, DSBPLAY_LOOPING);
    if (SUCCEEDED(hr)) {
        // The ring counts as running only after Play succeeds; otherwise underflow counting and
        // the timing check stay off.
        dsw_OutputRunning.store(1);
    }
    return hr;
}

HRESULT DSoundWrapper::StopBuffer() {
    // Running is cleared under BufferCS before Stop; a missing buffer counts as already stopped
    // (S_OK), where RestartBuffer answers DSERR_INVALIDCALL.
    const std::lock_guard lock(BufferCS);
    if (!dsw_OutputBuffer) {
        return S_OK;
    }
    dsw_OutputRunning.store(0);
    return dsw_OutputBuffer->Stop();
}

HRESULT DSoundWrapper::RestartBuffer() {
    const std::lock_guard lock(BufferCS);
    if (!dsw_OutputBuffer) {
        return DSERR_INVALIDCALL;
    }
    // dsw_LastPlayTime is kept, so the first query after a pause longer than one ring pass
    // measures the pause and takes the ring as overtaken.
    const HRESULT hr = dsw_OutputBuffer->Play(0, 0, DSBPLAY_LOOPING);
    if (SUCCEEDED(hr)) {
        dsw_OutputRunning.store(1);
    }
    return hr;
}

void DSoundWrapper::ReleaseSound() {
    std::unique_ptr<IDirectSoundBuffer> ring;
    {
        const std::lock_guard lock(BufferCS);
        ring = std::move(dsw_OutputBuffer);
    }
    // Stopped and closed outside BufferCS: closing a device waits for its last callback.
    if (ring) {
        ring->Stop();
        ring.reset();
    }
    dsw_OutputRunning.store(0);
    dsw_PrimaryBuffer.reset();
    dsw_pDirectSoundCapture = nullptr;
    dsw_InputBuffer = nullptr;
    dsw_pDirectSound.reset();
}

bool DSoundWrapper::HasOutputBuffer() {
    const std::lock_guard lock(BufferCS);
    return dsw_OutputBuffer != nullptr;
}

HRESULT DSoundWrapper::WriteVolume(std::int32_t Volume) {
    // BufferCS is held across the check and the call, so ReleaseSound cannot move the buffer out
    // in between.
    const std::lock_guard lock(BufferCS);
    if (!dsw_OutputBuffer) {
        return DSW_NOBUFFER;
    }
    return dsw_OutputBuffer->SetVolume(Volume);
}

HRESULT DSoundWrapper::ReadVolume(std::int32_t& Volume) {
    const std::lock_guard lock(BufferCS);
    if (!dsw_OutputBuffer) {
        Volume = 0;
        return DSW_NOBUFFER;
    }
    return dsw_OutputBuffer->GetVolume(&Volume);
}
