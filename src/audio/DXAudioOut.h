// TDXAudioOut: the pipeline's output. On its worker it polls the sound ring's cursors every
// PollingInterval milliseconds and tops the ring up with the input's PCM, counting underflows.
//
// Threads: the UI thread sets the properties, Volume, Pause and Resume; the worker runs
// PrepareOutput, OutputStep and ReleaseOutput and owns DSW and Buf during a run. Properties the
// worker reads are atomics; the worker writes back Latency, FramesInBuffer and PollingInterval
// when Latency sizes the ring. Lock order: TAuOutput's locks, then DSW.BufferCS (a leaf).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "audio/AuOutput.h"
#include "audio/AuTypes.h"
#include "audio/DSWDevices.h"
#include "audio/DSoundWrapper.h"

class TDXAudioOut final : public TAuOutput {
public:
    explicit TDXAudioOut(TComponent* AOwner = nullptr);
    ~TDXAudioOut() override;

    void Pause();
    void Resume();
    void Jump(std::int32_t Offs);

    std::int32_t DeviceNumber() const { return FDeviceNumber.load(); }
    void SetDeviceNumber(std::int32_t Value) { FDeviceNumber.store(Value); }
    std::int32_t DeviceCount() const { return FDeviceCount; }
    const DSW_Devices& DeviceList() const { return Devices; }
    std::uint32_t Latency() const { return FLatency.load(); }
    void SetLatency(std::uint32_t Value) { FLatency.store(Value); }
    bool PrefetchData() const { return FPrefetchData.load(); }
    void SetPrefetchData(bool Value) { FPrefetchData.store(Value); }
    std::uint32_t PollingInterval() const { return FPollingInterval.load(); }
    void SetPollingInterval(std::uint32_t Value) { FPollingInterval.store(Value); }
    std::uint32_t FramesInBuffer() const { return FFramesInBuffer.load(); }
    void SetFramesInBuffer(std::uint32_t Value);
    float SpeedFactor() const { return FSpeedFactor.load(); }
    void SetSpeedFactor(float Value) { FSpeedFactor.store(Value); }
    std::uint32_t Underruns() const { return FUnderruns.load(); }
    TUnderrunEvent OnUnderrun() const;
    void SetOnUnderrun(TUnderrunEvent Value);

    // Attenuation in hundredths of a decibel (0 full level, -10000 silence). Writing reaches a
    // playing ring at once; without a run it is kept for the next one. Only a ring without a
    // volume control fails, with std::runtime_error "Control not available"; values the device
    // rejects (outside -10000..0) change nothing.
    std::int32_t Volume();
    void SetVolume(std::int32_t Value);

    // The format of the current run (for tests and diagnostics).
    std::uint32_t RunChannels() const { return Chan; }
    std::uint32_t RunSampleRate() const { return SR; }
    std::uint32_t RunBitsPerSample() const { return BPS; }
    std::int32_t RingBytes() const { return _BufSize; }
    std::uint8_t SilenceByte() const { return FillByte; }
    const WAVEFORMATEX& RunFormat() const { return FFormat; }

protected:
    bool OutputStep(bool Abort) override;
    void ReleaseOutput() override;
    void PrepareOutput() override;

private:
    void PollWait(std::uint32_t Interval);
    void WriteVolume(std::int32_t Value);

    std::atomic<bool> Freed{true};
    std::atomic<std::uint32_t> FLatency{100};
    std::atomic<std::uint32_t> FFramesInBuffer{24576};
    std::atomic<std::uint32_t> FPollingInterval{100};
    DSoundWrapper DSW;
    DSW_Devices Devices;
    std::uint32_t Chan = 0;
    std::uint32_t SR = 0;
    std::uint32_t BPS = 0;
    std::atomic<bool> EndOfInput{false};
    bool StartInput = false;
    std::unique_ptr<std::uint8_t[]> Buf;
    std::atomic<std::int32_t> FDeviceNumber{0};
    std::int32_t FDeviceCount = 0;
    std::int32_t _BufSize = 0;
    std::uint8_t FillByte = 0;
    std::atomic<std::uint32_t> FUnderruns{0};
    std::uint32_t _TmpUnderruns = 0;
    mutable std::mutex FUnderrunCS;
    TUnderrunEvent FOnUnderrun;  // guarded by FUnderrunCS
    std::atomic<std::int32_t> FVolume{0};
    std::atomic<bool> FVolumeApplied{false};  // the ring of this run plays at FVolume
    std::atomic<bool> FPrefetchData{true};
    std::atomic<float> FSpeedFactor{1.0f};
    WAVEFORMATEX FFormat;
};
