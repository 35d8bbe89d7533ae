// Engine 0: the player over the media player control (GStreamer playbin underneath). The control
// stays the window's own object, named "WMP", so that its properties remain reachable; this
// adapter turns its play states and events into the player's states.
// UI thread only, as the control.
#pragma once

#include "playback/PlayerEngine.h"

class WindowsMediaPlayer;

class TWmpEngine final : public TPlayerEngine {
    Q_OBJECT
public:
    // control outlives the adapter (both are children of the main window, the control first).
    explicit TWmpEngine(WindowsMediaPlayer& control, QObject* parent = nullptr);

    void Play(const QString& address) override;
    void Pause() override;
    void Resume() override;
    void Stop() override;
    TPlayerState State() const override { return state_; }
    QString Address() const override;
    QString ErrorText() const override;
    int BufferingProgress() const override;
    TNowPlaying NowPlaying() const override;
    void SetVolume(int value) override;
    int Volume() const override;
    void SetConnectTimeout(int milliseconds) override;

private:
    void OnPlayStateChange();
    void OnBuffering(bool start);
    void OnError();
    void SetState(TPlayerState state);

    WindowsMediaPlayer& control_;
    TPlayerState state_ = TPlayerState::Idle;
};
