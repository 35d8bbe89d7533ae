// Engine 1: the player over the pipeline, the streamed input WMStreamedIn1 feeding the
// sound-device output DXAudioOut1, which live in the pipeline module (playback/PipelineModule.h),
// loaded at the first play. The stream opens on the output's worker, so no call here
// waits on the network; what the run meets comes back as the engine's notifications, delivered
// on the UI thread and turned into the player's states here. Without the module every start
// fails, saying why.
//
// Threads: every member function runs on the UI thread, the notifications included. The output
// plays on its own worker (audio/AuOutput.h); the engine's locks are taken inside its calls and
// none is held here across them. The engine delivers nothing of a run after Stop(false) has
// returned; run_ numbers the runs besides, so that a notification already queued for the UI
// thread when a later Play or Stop came is dropped here too.
#pragma once

#include <QString>
#include <QTimer>
#include <cstdint>
#include <memory>

#include "audio/PipelineModuleApi.h"
#include "playback/PlayerEngine.h"

class TPipelineEngine final : public TPlayerEngine {
    Q_OBJECT
public:
    explicit TPipelineEngine(QObject* parent = nullptr);
    ~TPipelineEngine() override;

    void Play(const QString& address) override;
    void Pause() override;
    void Resume() override;
    void Stop() override;
    TPlayerState State() const override { return state_; }
    QString Address() const override { return address_; }
    QString ErrorText() const override { return error_; }
    int BufferingProgress() const override;
    TNowPlaying NowPlaying() const override;
    void SetVolume(int value) override;
    int Volume() const override;
    void SetConnectTimeout(int milliseconds) override;

    // What the status line adds on this engine: the input's channel count, and the artist and
    // title of its header texts.
    std::uint32_t Channels() const;

private:
    void StartRun();
    // The run fails with error once the event loop runs, unless another run has begun by then.
    void FailLater(std::uint64_t run, const QString& error);
    void EndRun();
    void OnOpened(std::uint64_t run);
    void OnStartedPlaying(std::uint64_t run);
    void OnStall(std::uint64_t run, bool stalled);
    void OnRunEnded(std::uint64_t run);
    void SetState(TPlayerState state);

    // Made at the first play; until then the volume and the connect limit wait here.
    std::unique_ptr<pipeline::IPlayer> d_;
    int volume_ = 0;
    int connectTimeout_ = 0;
    QString address_;
    QString error_;
    TPlayerState state_ = TPlayerState::Idle;
    bool hasPlayed_ = false;  // the current run reached the device
    std::uint64_t run_ = 0;
};
