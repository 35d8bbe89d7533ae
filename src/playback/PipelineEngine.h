// The pipeline engine as the main window holds it: the streamed input WMStreamedIn1 feeding the
// sound-device output DXAudioOut1, with the calls the playback operations make on them.
// UI thread only; the output plays on its own worker thread.
#pragma once

#include <QString>
#include <cstdint>
#include <memory>

class TPipelineEngine {
public:
    TPipelineEngine();
    ~TPipelineEngine();
    TPipelineEngine(const TPipelineEngine&) = delete;
    TPipelineEngine& operator=(const TPipelineEngine&) = delete;

    // Names the input's source, ends a run that still reads the input, and starts a new run when
    // the address opens (the open blocks for up to MaxWaitMilliseconds). An address that does not
    // open starts nothing and reports nothing.
    void Play(const QString& address);
    // Ends the run and returns when the worker has finished.
    void Stop();
    void Pause();
    void Resume();
    // A run plays and is not paused.
    bool IsPlaying() const;
    // DirectSound attenuation in hundredths of a decibel, 0 = full volume.
    void SetVolume(int value);
    int Volume();

    // What the status line shows of the current stream.
    struct NowPlaying {
        QString FileName;
        std::uint32_t Bitrate = 0;   // bit/s
        std::uint32_t Channels = 0;  // of the output's input
        QString Artist;
        QString Title;
    };
    NowPlaying Info() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};
