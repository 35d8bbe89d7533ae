// What the program asks of the pipeline engine's module (volnar-pipeline.so), which it loads at
// first use so that the program starts without FFmpeg and SDL: engine 1's player, the stream
// recorder both engines feed, and the bindings of the engine to the UI thread. The module's one
// exported function, VolnarPipelineModule, returns the table below.
//
// Both sides are built together by the same compiler (the table and the classes pass standard
// library types); Version and BuildTag refuse a module of another build. Standard library only:
// no Qt, no FFmpeg, no SDL, no GStreamer header.
//
// Threads: each entry names its thread. The callbacks of a player run on the UI thread, from the
// module's CheckSynchronize (see audio/Synchronize.h).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

struct _GstCaps;

namespace pipeline {

inline constexpr int kModuleVersion = 1;
inline constexpr const char* kModuleEntry = "VolnarPipelineModule";

// How a run of the player ended (read in its Done callback).
enum class TRunEnd : std::int32_t { Stopped, Ended, Dropped, Failed };

struct TNowPlaying {
    int BitRate = 0;  // bit/s
    int Channels = 0;
    std::u16string Artist;
    std::u16string Title;
    std::u16string Station;
};

// The callbacks of one run, each on the UI thread.
struct TRunCallbacks {
    std::function<void()> Opened;          // the stream answered with audio and fills its buffer
    std::function<void()> StartedPlaying;  // the first audio reached the device
    std::function<void(bool Stalled)> Stall;
    std::function<void()> Done;  // the run is over: EndReason says how
};

// Engine 1: the streamed input feeding the sound-device output. UI thread only.
class IPlayer {
public:
    virtual ~IPlayer() = default;
    // Starts a run of Address; an empty answer, or why the run could not start.
    virtual std::string Run(const std::string& Address, TRunCallbacks Callbacks) = 0;
    // Ends the run; nothing of it is delivered afterwards.
    virtual void Stop() = 0;
    virtual void Pause() = 0;
    virtual void Resume() = 0;
    virtual int BufferingProgress() const = 0;
    // 0 while no run reads the input.
    virtual std::uint32_t Channels() const = 0;
    virtual TNowPlaying NowPlaying() const = 0;
    virtual void SetVolume(int Value) = 0;  // hundredths of a decibel, -10000..0
    virtual int Volume() const = 0;
    virtual void SetConnectTimeout(std::uint32_t Milliseconds) = 0;
    virtual TRunEnd EndReason() const = 0;
    virtual std::string ExceptionMessage() const = 0;
};

using TPlaylistResolver = std::vector<std::string> (*)(const std::string& Url,
                                                       const std::atomic<bool>* Cancel);
using TRecordingFailure = std::function<void(const std::string& Message)>;

struct TModuleApi {
    int Version;
    const char* BuildTag;

    // UI thread. Binds the engine to the program's UI thread: Wakeup (null: none) is called on
    // any thread when a call waits for CheckSynchronize; Resolver opens playlists.
    void (*Bind)(std::thread::id UiThread, void (*Wakeup)(), TPlaylistResolver Resolver);
    // UI thread: runs the calls queued for it.
    bool (*CheckSynchronize)();

    std::unique_ptr<IPlayer> (*CreatePlayer)();

    // The program's stream recorder (see platform/wmf/StreamRecorder.h), UI thread.
    void (*StartRecording)(const std::string& Folder, TRecordingFailure OnFailure);
    void (*StopRecording)();
    void (*SetRecordingStation)(const std::string& Name);
    // Any thread.
    bool (*Recording)();

    // GStreamer's streaming thread (engine 0's recording tap). A stream whose caps the recorder
    // can take begins (0: it cannot); times are in nanoseconds, negative when unknown.
    std::uint64_t (*BeginCapsStream)(const _GstCaps* Caps, const std::string& Title);
    void (*SetStreamTitle)(std::uint64_t Stream, const std::string& Title);
    void (*StreamPacket)(std::uint64_t Stream, const std::uint8_t* Data, std::size_t Size,
                         std::int64_t Pts, std::int64_t Dts, std::int64_t Duration);
    void (*EndStream)(std::uint64_t Stream);
};

}  // namespace pipeline

extern "C" const pipeline::TModuleApi* VolnarPipelineModule();
