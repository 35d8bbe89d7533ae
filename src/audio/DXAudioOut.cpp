#include "audio/DXAudioOut.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "audio/AuException.h"
#include "audio/AuThreadBase.h"
#include "platform/dsound/DSoundClock.h"

TDXAudioOut::TDXAudioOut(TComponent* AOwner) : TAuOutput(AOwner) {
    ListDevices(Devices);
    FDeviceCount = Devices.devcount;
    SetThreadPriority(THREAD_PRIORITY_HIGHEST);
}

TDXAudioOut::~TDXAudioOut() {
    Shutdown();
}

void TDXAudioOut::SetFramesInBuffer(std::uint32_t Value) {
    if (!IsBusy()) {
        FFramesInBuffer.store(Value);
    }
}

TUnderrunEvent TDXAudioOut::OnUnderrun() const {
    const std::lock_guard lock(FUnderrunCS);
    return FOnUnderrun;
}

void TDXAudioOut::SetOnUnderrun(TUnderrunEvent Value) {
    const std::lock_guard lock(FUnderrunCS);
    FOnUnderrun = std::move(Value);
}

void TDXAudioOut::PrepareOutput() {
    Freed.store(false);
    if (FDeviceNumber.load() >= FDeviceCount || FDeviceNumber.load() < 0) {
        throw EAuException("Invalid device number");
    }
    TAuInput* input = Input();
    input->Init();
    Chan = input->Channels();
    SR = input->SampleRate();
    const float speed = FSpeedFactor.load();
    if (speed != 1.0f) {
        SR = static_cast<std::uint32_t>(std::nearbyint(static_cast<double>(SR) * speed));
    }
    BPS = input->BitsPerSample();
    if (FLatency.load() > 0) {
        if (FLatency.load() < 10) {
            FLatency.store(10);
        }
        // 32-bit arithmetic, as the ring was always sized.
        FFramesInBuffer.store(FLatency.load() * SR / 1000);
        FPollingInterval.store(FLatency.load() / 3);
    }

    DSW.Clear();
    const GUID& guid = Devices.dinfo[static_cast<std::size_t>(FDeviceNumber.load())].guid;
    if (FAILED(DSW.CreateSoundDevice(&guid))) {
        throw EAuException("Failed to create DirectSound device");
    }
    const HWND window = nullptr;  // the engine's owner is never a window here

    _BufSize = static_cast<std::int32_t>((BPS / 8) * FFramesInBuffer.load() * Chan);
    Buf = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(std::max(_BufSize, 1)));
    FillByte = BPS == 8 ? 128 : 0;

    FFormat = WAVEFORMATEX{};
    if (Chan >= 3 || BPS == 24) {
        FFormat.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
        FFormat.cbSize = 22;
        FFormat.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
        FFormat.wValidBitsPerSample = 0;
        FFormat.dwChannelMask = Chan == 2 ? 3u : Chan == 6 ? 0x3Fu : Chan == 8 ? 0xFFu : 0u;
    } else {
        FFormat.wFormatTag = WAVE_FORMAT_PCM;
        FFormat.cbSize = 0;
    }
    FFormat.nChannels = static_cast<std::uint16_t>(Chan);
    FFormat.nSamplesPerSec = SR;
    FFormat.wBitsPerSample = static_cast<std::uint16_t>(BPS);
    FFormat.nBlockAlign = static_cast<std::uint16_t>((Chan * BPS) / 8);
    FFormat.nAvgBytesPerSec = SR * FFormat.nBlockAlign;

    const HRESULT hr =
        DSW.CreateSoundBuffers(window, FFormat, static_cast<std::uint32_t>(_BufSize));
    if (FAILED(hr)) {
        char code[9];
        std::snprintf(code, sizeof code, "%08X", static_cast<unsigned>(hr));
        throw EAuException(std::string("Failed to create DirectSound buffer") + code);
    }
    StartInput = true;
    EndOfInput.store(false);
    _TmpUnderruns = 0;
}

void TDXAudioOut::PollWait(std::uint32_t Interval) {
    const std::uint32_t started = timeGetTime();
    const std::uint32_t wanted = Interval & 0xFFFF;
    const std::uint32_t spent = timeGetTime() - started;
    Sleep(wanted > spent ? wanted - spent : 0);
}

bool TDXAudioOut::OutputStep(bool Abort) {
    if (!IsBusy()) {
        return true;
    }
    if (!CanOutput.load()) {
        return false;
    }
    TAuInput* input = Input();
    const auto bufSize = static_cast<std::uint32_t>(_BufSize);
    if (StartInput) {
        if (Abort) {
            CanOutput.store(false);
            return false;
        }
        // The ring starts with the first audio. Until it comes, a step waits for it at most one
        // poll interval, so that a stop or a pause is taken between the waits, and tells how far
        // the input's start buffer has come. The rest of the ring's worth is waited for within
        // the same interval: a stream's reader hands its first pieces over one by one, and a ring
        // started with the first piece alone would run dry before the first top-up.
        std::uint32_t n = 0;
        TDataResult got = TDataResult::drData;
        const std::uint32_t interval = FPollingInterval.load();
        const std::uint32_t started = timeGetTime();
        std::uint32_t wait = interval;
        while (n < bufSize) {
            void* p = nullptr;
            std::uint32_t piece = bufSize - n;
            got = input->GetDataFor(p, piece, wait);
            if (got != TDataResult::drData) {
                break;
            }
            piece = std::min(piece, bufSize - n);  // a source never hands out more than asked
            std::memcpy(Buf.get() + n, p, piece);
            n += piece;
            const std::uint32_t spent = timeGetTime() - started;
            wait = spent < interval ? interval - spent : 0;
        }
        if (got == TDataResult::drNoDataYet && n == 0) {
            ReportBufferingProgress(input->BufferingProgress());
            return true;
        }
        EndOfInput.store(n == 0);
        DSW.WriteBytes(Buf.get(), n);
        SetVolume(FVolume.load());
        FVolumeApplied.store(true);
        DSW.StartBuffer();
        StartInput = false;
        if (n > 0) {
            AudioStarted();
        }
    }
    if (Abort) {
        DSW.StopBuffer();
        CanOutput.store(false);
        return false;
    }
    if (EndOfInput.load()) {
        // Drain what the ring still holds, in whole seconds of it: a ring shorter than half a
        // second is not drained at all.
        CanOutput.store(false);
        const double seconds = static_cast<double>(bufSize) / ((BPS / 8) * Chan * SR);
        const auto t = static_cast<std::int64_t>(std::nearbyint(seconds)) * 1000;
        for (std::int64_t i = 0; i < t; i += 100) {
            Sleep(100);
            DSW.FillSilence(FillByte);
        }
        DSW.StopBuffer();
        return false;
    }

    const std::uint32_t frameBytes = (BPS / 8) * Chan;
    std::uint32_t free = 0;
    int tries = 0;
    for (;;) {
        PollWait(FPollingInterval.load());
        if (SUCCEEDED(DSW.QueryFreeBytes(free))) {
            break;
        }
        ++tries;
        if (tries > 16) {
            SetExceptionMessage("Audio output error");
            PostGeneric(OnThreadException());
            return false;
        }
    }
    free -= free % frameBytes;
    if (free == 0) {
        // A full ring on a device that answers is a device that has not begun to play yet: a
        // sound server starts a new stream when its sink is ready, seconds later at times. Only
        // a device that fails is given up; this one is polled again on the next step, so that a
        // stop or a pause gets through meanwhile.
        return true;
    }

    // The room is filled with what the input has now, without waiting: the poll's sleep was the
    // wait. Prefetching writes straight from the input's memory into the ring, piece by piece
    // until the room is filled: one piece is a single decoded frame (26 ms of MP3), less than a
    // poll's worth of playing, so one piece per step would let the ring run dry on every stream.
    const std::uint32_t wanted = std::min(free, bufSize);
    const bool prefetch = FPrefetchData.load();
    std::uint32_t written = 0;
    TDataResult got = TDataResult::drData;
    while (written < wanted) {
        void* p = nullptr;
        std::uint32_t n = wanted - written;
        got = input->GetDataFor(p, n, 0);
        if (got != TDataResult::drData) {
            break;
        }
        n = std::min(n, wanted - written);
        if (prefetch) {
            DSW.WriteBytes(static_cast<const std::uint8_t*>(p), n);
        } else {
            std::memcpy(Buf.get() + written, p, n);
        }
        written += n;
    }
    if (!prefetch) {
        DSW.WriteBytes(Buf.get(), written);
    }
    EndOfInput.store(got == TDataResult::drEnd && written == 0);
    // A stall: the rest of the room gets silence, or the device would play the ring's old audio
    // round and round until data comes back (or the input gives up on the stream).
    const bool stalled = got == TDataResult::drNoDataYet;
    if (EndOfInput.load() || stalled) {
        DSW.FillSilence(FillByte);
    }
    if (stalled) {
        ReportStall(true, input->BufferingProgress());
    } else if (got == TDataResult::drData) {
        ReportStall(false, 100);  // the room was filled with data
    }

    if (DSW.dsw_OutputUnderflows != _TmpUnderruns) {
        _TmpUnderruns = DSW.dsw_OutputUnderflows;
        FUnderruns.store(_TmpUnderruns);
        DSW.StopBuffer();
        DSW.FillSilence(FillByte);
        PostGeneric(OnUnderrun());
        DSW.RestartBuffer();
    }
    return true;
}

void TDXAudioOut::ReleaseOutput() {
    FVolumeApplied.store(false);
    if (!Freed.load()) {
        DSW.ReleaseSound();
        Buf.reset();
    }
    if (TAuInput* input = Input()) {
        input->Flush();
    }
    Freed.store(true);
}

void TDXAudioOut::Pause() {
    TAuOutput::Pause();
    if (!EndOfInput.load()) {
        DSW.StopBuffer();
    }
}

void TDXAudioOut::Resume() {
    if (EndOfInput.load()) {
        return;
    }
    DSW.RestartBuffer();
    TAuOutput::Resume();
}

void TDXAudioOut::Jump(std::int32_t Offs) {
    Pause();
    DSW.FillSilence(FillByte);
    if (TAuInput* input = Input()) {
        input->_Jump(Offs);
    }
    Resume();
}

std::int32_t TDXAudioOut::Volume() {
    // Between runs, and in a run before its first fill applies it, the ring does not play at the
    // level set last: that level is the answer, and it must not be overwritten by the ring's.
    if (!FVolumeApplied.load()) {
        return FVolume.load();
    }
    std::int32_t value = 0;
    if (DSW.ReadVolume(value) == DSW_NOBUFFER) {
        return FVolume.load();
    }
    FVolume.store(value);
    return value;
}

void TDXAudioOut::SetVolume(std::int32_t Value) {
    FVolume.store(Value);
    WriteVolume(Value);
}

void TDXAudioOut::WriteVolume(std::int32_t Value) {
    if (DSW.WriteVolume(Value) == DSERR_CONTROLUNAVAIL) {
        throw std::runtime_error("Control not available");
    }
}
