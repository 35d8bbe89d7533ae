// TAuInput and TAuStreamedInput: the pull interface through which the output takes decoded PCM
// from an input, with the input's data lock, position and end-of-stream accounting.
//
// Threads: the output's worker reads (Init, GetData, GetDataFor, FillBuffer, Flush) and calls the
// hooks (_Pause, _Resume, _Started) while the UI thread controls the input and reads its
// properties. IsBusy, Position, Size, Seekable, Loop, RequestFloat, Interrupted and IsOpening are
// atomics and may be read from any thread; Interrupt may be called from any thread at any moment.
// Locks: DataCS (recursive) is held around every InitSource, FlushSource and ReadSource and between
// _Lock and _Unlock; FSinkCS guards the event sink and is a leaf, never held while a sink runs.
// Lock order: DataCS, then the file input's OpenCS (AuFileIn.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <istream>
#include <mutex>

#include "audio/AuException.h"
#include "audio/AuTypes.h"
#include "audio/Component.h"

// What a bounded read found (GetDataFor).
enum class TDataResult : std::int32_t {
    drData = 0,       // a piece of data
    drNoDataYet = 1,  // nothing came within the wait; the stream goes on
    drEnd = 2,        // there is no more data
};

// Init failed: the input could not be opened or prepared for reading. The output tells it apart
// from failures of its own device.
class EAuInputError : public EAuException {
public:
    using EAuException::EAuException;
};

class TAuInput : public TComponent {
public:
    explicit TAuInput(TComponent* AOwner = nullptr) : TComponent(AOwner) {}
    ~TAuInput() override = default;

    // Prepares the input for reading. A failure of InitSource leaves the input at end of stream
    // and reaches the caller as EAuInputError (an EAuException) with the same message.
    void Init();
    // Ends reading and releases the source; a failure of FlushSource reaches the caller.
    void Flush();

    // On entry Bytes is the most the caller wants. On return Buffer points into memory owned by
    // the input, valid until the next GetData, Flush or Init, and Bytes tells how many bytes lie
    // there; Bytes 0 with a null Buffer means there is no more data.
    virtual void GetData(void*& Buffer, std::uint32_t& Bytes);
    // GetData that waits at most WaitMilliseconds for data (0: takes only what is there).
    // drData: a piece, as GetData hands it out; drNoDataYet: nothing came in time but the stream
    // goes on (Bytes 0, Buffer null); drEnd: no more data (GetData's 0 bytes). An input that
    // never waits for its data answers as GetData does.
    virtual TDataResult GetDataFor(void*& Buffer, std::uint32_t& Bytes,
                                   std::uint32_t WaitMilliseconds);

    // Copies pieces from GetData into Buffer until BufferSize bytes are copied or a call yields
    // nothing; returns the bytes copied. Eof is true exactly when the last call yielded nothing
    // (a request for 0 bytes makes no call and reports Eof).
    std::uint32_t FillBuffer(void* Buffer, std::uint32_t BufferSize, bool& Eof);
    // One GetData call copied into Buffer; returns its byte count.
    std::uint32_t CopyData(void* Buffer, std::uint32_t BufferSize);
    // FillBuffer that holds DataCS for the whole fill, reads ReadSource directly and accounts the
    // total to Position itself.
    std::uint32_t FillBufferUnprotected(void* Buffer, std::uint32_t BufferSize, bool& Eof);

    void _Lock() { DataCS.lock(); }
    void _Unlock() { DataCS.unlock(); }

    // Flush with any failure swallowed; the input is no longer busy afterwards.
    virtual void Reset();

    // Hooks the output calls around pausing and seeking; by default they do nothing.
    virtual void _Pause() {}
    virtual void _Resume() {}
    virtual void _Jump(std::int32_t /*Offs*/) {}
    // Hook the output's worker calls once per run, when the input's first audio has gone into
    // the device and the device plays.
    virtual void _Started() {}

    // The one cancellation path. From any thread, returning at once: an input that waits for its
    // source (the streamed input) gives up its open and every wait for data and reads as ended,
    // until ClearInterrupt. The output's Stop calls it, and so does a file input whose source is
    // renamed under a run.
    virtual void Interrupt() { FInterrupted = true; }
    // A new use begins: the output's Run calls it (on the thread that calls Run) before its
    // worker opens the input.
    virtual void ClearInterrupt() { FInterrupted = false; }
    bool Interrupted() const noexcept { return FInterrupted; }
    // The source is being opened now, which may take a network time-out (an output does not wait
    // for such an open to pause).
    bool IsOpening() const noexcept { return FOpening; }

    // After the data has ended: whether the source broke off or fell silent for too long, rather
    // than reaching its end. On the reading thread.
    virtual bool Dropped() { return false; }
    // How much of the source's start buffer is queued, 0..100; 100 for a source that does not
    // buffer. On the reading thread.
    virtual std::int32_t BufferingProgress() { return 100; }

    // Where the input's notifications go. The output that reads the input sets a sink on its
    // worker for the length of a run, so that they are stamped with that run and dropped with it
    // (AuOutput.h); without a sink they go to the notification thread as they are.
    using TEventSink = std::function<void(const TNotifyEvent& Event)>;
    void SetEventSink(TEventSink Sink);

    std::uint32_t BitsPerSample() { return GetBitsPerSample(); }
    std::uint32_t Channels() { return GetChannels(); }
    std::uint32_t SampleRate() { return GetSampleRate(); }
    std::uint32_t TotalTime() { return GetTotalTime(); }  // seconds
    std::int64_t TotalSamples() { return GetTotalSamples(); }

    bool IsBusy() const noexcept { return Busy; }
    std::int64_t Position() const noexcept { return FPosition; }
    std::int64_t Size() const noexcept { return FSize; }  // -1: unknown (a live stream)
    bool Seekable() const noexcept { return FSeekable; }
    bool RequestFloat() const noexcept { return FFloatRequested; }
    // No input of this program delivers floating-point samples; the flag is only stored.
    virtual void SetRequestFloat(bool Value) { FFloatRequested = Value; }

protected:
    virtual std::uint32_t GetBitsPerSample() = 0;
    virtual std::uint32_t GetChannels() = 0;
    virtual std::uint32_t GetSampleRate() = 0;
    virtual std::uint32_t GetTotalTime() { return 0; }
    virtual std::int64_t GetTotalSamples() { return 0; }

    // Called under DataCS. ReadSource has the contract of GetData and may wait for data.
    virtual void InitSource() = 0;
    virtual void FlushSource() = 0;
    virtual void ReadSource(void*& Buffer, std::uint32_t& Bytes) = 0;
    // ReadSource with a bound on its wait, with the answers of GetDataFor. By default
    // ReadSource, whose empty answer is the end.
    virtual TDataResult ReadSourceFor(void*& Buffer, std::uint32_t& Bytes,
                                      std::uint32_t WaitMilliseconds);

    // Posts a notification of this input (delivered on the UI thread with this input as the
    // sender): through the sink during a run, otherwise to the notification thread.
    void PostEvent(const TNotifyEvent& Event);

    std::atomic<std::int64_t> FPosition{0};  // bytes handed out since Init
    std::atomic<std::int64_t> FSize{0};      // bytes the source delivers in all; -1 unknown
    std::uint16_t FSampleSize = 0;           // bytes per frame; set by InitSource under DataCS
    std::atomic<bool> FSeekable{false};
    std::atomic<bool> Busy{false};  // from InitSource until FlushSource
    std::uint32_t BufStart = 0;     // set to 1 and 0 by a file input's InitSource; unused
    std::uint32_t BufEnd = 0;
    std::recursive_mutex DataCS;  // recursive: a looping GetData calls Flush and Init under it
    bool FEndOfStream = false;    // guarded by DataCS: the last byte has been handed out
    std::atomic<bool> FFloatRequested{false};
    std::atomic<bool> FInterrupted{false};
    std::atomic<bool> FOpening{false};  // set by a file input around its open

private:
    std::mutex FSinkCS;
    TEventSink FSink;  // guarded by FSinkCS
};

class TAuStreamedInput : public TAuInput {
public:
    using TAuInput::TAuInput;

    // Reads under DataCS and accounts Position: a source of known Size stops exactly there, one
    // of unknown Size when ReadSource yields nothing. Once it has yielded nothing it keeps doing
    // so until the next Init, unless Loop starts the source again.
    void GetData(void*& Buffer, std::uint32_t& Bytes) override;
    // The same accounting over ReadSourceFor; drNoDataYet accounts nothing and ends nothing.
    TDataResult GetDataFor(void*& Buffer, std::uint32_t& Bytes,
                           std::uint32_t WaitMilliseconds) override;

    // False when the input is not seekable or the source refuses the frame.
    bool Seek(std::int64_t SampleNum);

    std::istream* Stream() const noexcept { return FStream; }
    // A caller-supplied stream to read instead of a named source.
    virtual void SetStream(std::istream* Value);

    bool Loop() const noexcept { return FLoop; }
    void SetLoop(bool Value) noexcept { FLoop = Value; }

protected:
    virtual bool SeekSource(std::int64_t SampleNum) = 0;

    std::istream* FStream = nullptr;  // not owned
    bool FStreamAssigned = false;
    std::int64_t FStartSample = 0;  // first frame of the play window
    std::int64_t FEndSample = -1;   // last frame of the play window; -1 to the end
    std::atomic<bool> FLoop{false};
    std::atomic<std::int64_t> FTotalSamples{0};  // frames the source delivers; -1 unknown

private:
    // GetData and GetDataFor: one read (Wait null: ReadSource) with the accounting and looping.
    TDataResult Read(void*& Buffer, std::uint32_t& Bytes, const std::uint32_t* Wait);
};
