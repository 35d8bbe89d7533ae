#include "playback/WmpEngine.h"

#include "platform/wmp/WindowsMediaPlayer.h"
#include "playback/UiThread.h"

TWmpEngine::TWmpEngine(WindowsMediaPlayer& control, QObject* parent)
    : TPlayerEngine(parent), control_(control) {
    connect(&control_, &WindowsMediaPlayer::PlayStateChange, this, &TWmpEngine::OnPlayStateChange);
    connect(&control_, &WindowsMediaPlayer::Buffering, this, &TWmpEngine::OnBuffering);
    connect(&control_, &WindowsMediaPlayer::Error, this, &TWmpEngine::OnError);
}

void TWmpEngine::Play(const QString& address) {
    VOLNAR_ASSERT_UI_THREAD();
    control_.setURL(address);
}

void TWmpEngine::Pause() {
    VOLNAR_ASSERT_UI_THREAD();
    control_.controls.pause();
}

void TWmpEngine::Resume() {
    VOLNAR_ASSERT_UI_THREAD();
    control_.controls.play();
}

void TWmpEngine::Stop() {
    VOLNAR_ASSERT_UI_THREAD();
    control_.controls.stop();
    // Also after an end or a failure, where the control's own stop changes nothing that shows.
    SetState(TPlayerState::Idle);
}

QString TWmpEngine::Address() const {
    return control_.URL();
}

QString TWmpEngine::ErrorText() const {
    return control_.errorDescription();
}

int TWmpEngine::BufferingProgress() const {
    return control_.network.bufferingProgress();
}

TNowPlaying TWmpEngine::NowPlaying() const {
    TNowPlaying now;
    now.Address = control_.URL();
    now.Title = control_.currentMedia.name();
    now.StationName = control_.currentMedia.stationName();
    now.BitRate = control_.network.bitRate();
    return now;
}

void TWmpEngine::SetVolume(int value) {
    VOLNAR_ASSERT_UI_THREAD();
    control_.settings.setVolume(value);
}

int TWmpEngine::Volume() const {
    return control_.settings.volume();
}

void TWmpEngine::SetConnectTimeout(int milliseconds) {
    control_.setConnectTimeout(milliseconds);
}

void TWmpEngine::OnPlayStateChange() {
    switch (static_cast<WMPPlayState>(control_.playState())) {
        case WMPPlayState::wmppsUndefined:
            // The control reports a failed open as undefined, then its Error event.
            SetState(control_.errorDescription().isEmpty() ? TPlayerState::Idle
                                                           : TPlayerState::Failed);
            break;
        case WMPPlayState::wmppsStopped:
        case WMPPlayState::wmppsReady:
            // After an end the control settles in stopped; the end is what the player reports.
            if (state_ != TPlayerState::Ended && state_ != TPlayerState::Failed) {
                SetState(TPlayerState::Idle);
            }
            break;
        case WMPPlayState::wmppsPaused:
            SetState(TPlayerState::Paused);
            break;
        case WMPPlayState::wmppsPlaying:
            SetState(TPlayerState::Playing);
            break;
        case WMPPlayState::wmppsBuffering:
            SetState(TPlayerState::Buffering);
            break;
        case WMPPlayState::wmppsWaiting:
            SetState(TPlayerState::Waiting);
            break;
        case WMPPlayState::wmppsMediaEnded:
            SetState(TPlayerState::Ended);
            break;
        case WMPPlayState::wmppsTransitioning:
            SetState(TPlayerState::Connecting);
            break;
    }
}

void TWmpEngine::OnBuffering(bool start) {
    // The station has answered with audio, whether or not the play state moves.
    if (start && state_ != TPlayerState::Buffering) {
        SetState(TPlayerState::Buffering);
    }
}

void TWmpEngine::OnError() {
    // An error during an end (the stream failed after playing) stays an end; before playing,
    // the control is already undefined and the state says Failed.
    if (state_ != TPlayerState::Ended && state_ != TPlayerState::Failed) {
        SetState(TPlayerState::Failed);
    }
}

void TWmpEngine::SetState(TPlayerState state) {
    if (state == state_) {
        return;
    }
    state_ = state;
    Q_EMIT StateChanged(state);
}
