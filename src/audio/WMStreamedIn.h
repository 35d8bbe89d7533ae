// TWMStreamedIn: the pipeline's input. It opens a network stream (or a local file) through the
// streamed reader, queues the PCM the reader delivers and hands it out through the pull
// interface, and keeps the stream's announced format, bit rate and texts.
//
// Threads: the UI thread sets the properties and the name; the output's worker opens the stream
// (Init, at the start of a run), reads it and, at the end of its run, closes it; the reader's
// threads fill the queue (WMAsyncReader.h). While no run reads the input the UI thread may open
// it itself (Valid, HasAudio, the format getters), blocking for the open. Interrupt comes from any
// thread (the output's Stop, SetFileName) and cuts an open or a wait for data short at once.
// Locks, in order: DataCS (held around Init, ReadSource and CloseSource, by _Pause, and so for
// the whole of a run's network open), OpenCS (held by OpenSource, CloseSource and
// BufferingProgress, also for the whole of a network open), NameCS (names and text settings),
// then the record's CriticalSection (the queue). The tag objects' own locks are leaves. A thread
// that wants DataCS or OpenCS while a run may be opening interrupts first (AuFileIn.h).
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "audio/AuFileIn.h"
#include "audio/AuTypes.h"
#include "audio/WMAsyncReader.h"

class TWMStreamedIn : public TAuTaggedFileIn {
public:
    explicit TWMStreamedIn(TComponent* AOwner = nullptr);
    ~TWMStreamedIn() override;

    // Seconds of network buffering; values outside 1..60 are ignored.
    std::uint16_t BufferingTime() const noexcept { return FBufferingTime; }
    void SetBufferingTime(std::uint16_t Value);
    bool EnableHTTP() const noexcept { return FEnableHTTP; }
    void SetEnableHTTP(bool Value) noexcept { FEnableHTTP = Value; }
    bool EnableTCP() const noexcept { return FEnableTCP; }
    void SetEnableTCP(bool Value) noexcept { FEnableTCP = Value; }
    bool EnableUDP() const noexcept { return FEnableUDP; }
    void SetEnableUDP(bool Value) noexcept { FEnableUDP = Value; }
    std::string LoggingURL() const;
    void SetLoggingURL(const std::string& Value);
    // The longest wait for the open, and the longest silence of an open stream: a stream without
    // data for this long has dropped (TimedOut, Dropped).
    std::uint32_t MaxWaitMilliseconds() const noexcept { return FMaxWait; }
    void SetMaxWaitMilliseconds(std::uint32_t Value) noexcept { FMaxWait = Value; }
    // The program's time for a station to start (0: none): a playlist's entries share it.
    std::uint32_t ConnectTimeout() const noexcept { return FConnectTimeout; }
    void SetConnectTimeout(std::uint32_t Milliseconds) noexcept { FConnectTimeout = Milliseconds; }
    std::string ProxyProtocol() const;
    void SetProxyProtocol(const std::string& Value);
    std::string ProxyHost() const;
    void SetProxyHost(const std::string& Value);
    std::uint32_t ProxyPort() const noexcept { return FProxyPort; }
    void SetProxyPort(std::uint32_t Value) noexcept { FProxyPort = Value; }
    float StretchFactor() const noexcept { return FStretchFactor; }
    void SetStretchFactor(float Value) noexcept { FStretchFactor = Value; }
    // Delivered on the UI thread with this input as the sender (AuInput.h, PostEvent): the
    // stream opened with an audio output (not for a failed open); the run's first audio has gone
    // into the device (the output's _Started). Set them before the input is used.
    void SetOnStreamOpened(TStreamedAudioEvent Value) { FOnStreamOpened = std::move(Value); }
    void SetOnStartedPlaying(TStreamedAudioEvent Value) { FOnStartedPlaying = std::move(Value); }

    // Opens a closed stream (an open failure raises; so does a stream without audio) and tells
    // whether it has an audio output. Does not open while a run reads the input.
    bool HasAudio();
    std::uint32_t Bitrate() const noexcept { return FBitrate; }  // bit/s
    TId3v2Tags& Id3v2Tags() noexcept { return FId3v2Tags; }
    bool TimedOut() const noexcept { return reader.TimedOut; }

    // Changes the playback rate of the running reader.
    void ResetStretch(float NewStretch);

    void _Pause() override;
    void _Resume() override;
    void _Started() override;
    void Interrupt() override;
    void ClearInterrupt() override;
    bool Dropped() override;
    std::int32_t BufferingProgress() override;

protected:
    std::uint32_t GetTotalTime() override;
    // Waits up to MaxWaitMilliseconds of silence for data.
    void ReadSource(void*& Buffer, std::uint32_t& Bytes) override;
    TDataResult ReadSourceFor(void*& Buffer, std::uint32_t& Bytes,
                              std::uint32_t WaitMilliseconds) override;
    bool SeekSource(std::int64_t SampleNum) override;
    void OpenSource() override;
    void CloseSource() override;

private:
    // Takes a new title of the open stream into the tags (the reading thread, under DataCS).
    void RefreshTitle();

    wma_async_reader reader;
    std::uint32_t FReadsSinceTitle = 0;  // output worker only
    std::atomic<std::uint32_t> FBitrate{0};
    std::atomic<float> FStretchFactor{1.0F};
    std::atomic<std::uint16_t> FBufferingTime{2};
    std::atomic<bool> FEnableHTTP{false};
    std::atomic<bool> FEnableTCP{false};
    std::atomic<bool> FEnableUDP{false};
    std::atomic<std::uint32_t> FMaxWait{10000};
    std::atomic<std::uint32_t> FConnectTimeout{0};
    std::string FProxyProtocol;  // guarded by NameCS
    std::string FProxyHost;      // guarded by NameCS
    std::atomic<std::uint32_t> FProxyPort{0};
    std::string FLoggingURL;  // guarded by NameCS
    TStreamedAudioEvent FOnStreamOpened;
    TStreamedAudioEvent FOnStartedPlaying;
};
