// The playback operations every window, the tray menu and the hot keys end in, over whichever
// engine PlayerBackend names: start, stop, pause, resume, a random station, what is playing; the
// status line and play indicators that follow the engine's states; and the reconnect after a
// stream that played ends or fails.
//
// Threads: UI thread only (checked in debug and sanitizer builds).
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>

#include "playback/PlayerEngine.h"

class IPlaybackView;

class TPlayer : public QObject {
    Q_OBJECT
public:
    // media: engine 0, the window's own; the pipeline engine is made on first use.
    TPlayer(IPlaybackView& view, TPlayerEngine& media, QObject* parent = nullptr);
    ~TPlayer() override;

    // The engine PlayerBackend names. The only place that asks which engine plays.
    TPlayerEngine& Engine();

    void PlayStream(const QString& address);
    void StopPlayback();
    void PausePlayback();
    void ResumePlayback();
    void PlayRandomStation(bool notify);
    // Pauses what plays, otherwise resumes; the media player control resumes only an address it
    // was given, so before anything played it does nothing.
    void PlayOrPause();
    bool IsPlaying();
    void UpdateNowPlaying();
    // Timer1: the buffering progress in the status line.
    void BufferingTick();

    // How many times a stream that played and then ended or failed is tried again (after 1, 2,
    // 4, 8, 16 s); 0 switches reconnecting off.
    void SetReconnectAttempts(int attempts);
    int ReconnectAttempts() const { return reconnectAttempts_; }
    bool Reconnecting() const { return reconnectTimer_.isActive() || reconnecting_; }

private:
    void Connect(TPlayerEngine& engine);
    void OnStateChanged(TPlayerState state);
    void ShowPlaying();
    void ShowStopped();
    bool ScheduleReconnect();
    void CancelReconnect();
    void GiveUp();

    IPlaybackView& view_;
    TPlayerEngine& media_;
    std::unique_ptr<TPlayerEngine> pipeline_;

    int reconnectAttempts_ = 5;
    int reconnectsDone_ = 0;
    bool reconnecting_ = false;  // a dropped stream is being tried again
    QString reconnectAddress_;
    QTimer reconnectTimer_;
};

// The program's player while the main window lives; null before and after.
inline TPlayer* ActivePlayer = nullptr;
