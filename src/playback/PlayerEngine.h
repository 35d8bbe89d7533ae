// One player as the program sees it, whichever engine plays underneath: start an address, pause,
// resume, stop, the volume on the engine's own scale, what is playing, and one signal that
// reports every change of state. Two implementations: TWmpEngine over the media player control
// (engine 0) and TPipelineEngine over the streamed input and sound-device output (engine 1).
//
// Threads: UI thread only. Every call returns without waiting on the network; StateChanged is
// emitted on the UI thread, never for an address that a later Play or a Stop has replaced.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>

enum class TPlayerState : std::uint8_t {
    Idle,        // nothing loaded, or stopped by Stop
    Connecting,  // an address was given: resolving, connecting, opening
    Waiting,     // connected; the server has not sent audio yet
    Buffering,   // audio arrives; filling the buffer before (or again while) playing
    Playing,     // audio reaches the sound device
    Paused,      // paused by Pause
    Ended,       // the stream ended or dropped after it had played
    Failed,      // the address could not be opened or failed before it played (ErrorText says why)
};

const char* PlayerStateName(TPlayerState state);

// What the status line, the title and the info popup show of the current stream.
struct TNowPlaying {
    QString Address;   // the address given to Play
    QString Title;     // the title the stream announces; its own name when it announces none
    QString StationName;  // the name the stream gives itself (icy-name); empty when none
    int BitRate = 0;   // bit/s, 0 unknown
    int Channels = 0;  // 0 unknown
};

class TPlayerEngine : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~TPlayerEngine() override = default;

    // Starts playing address (a stream or a playlist) in place of whatever played.
    virtual void Play(const QString& address) = 0;
    virtual void Pause() = 0;
    // Continues a paused or ended address, from its start when nothing is open.
    virtual void Resume() = 0;
    virtual void Stop() = 0;

    virtual TPlayerState State() const = 0;
    bool IsPlaying() const { return State() == TPlayerState::Playing; }
    // The address last given to Play; empty before the first.
    virtual QString Address() const = 0;
    virtual QString ErrorText() const = 0;
    // Percent of the buffer filled while State is Buffering.
    virtual int BufferingProgress() const = 0;
    virtual TNowPlaying NowPlaying() const = 0;

    // On the engine's own scale: 0..100 for the media player control, DirectSound attenuation in
    // hundredths of a decibel (0 = full) for the pipeline. Applies to every later start too.
    virtual void SetVolume(int value) = 0;
    virtual int Volume() const = 0;

    // The time the program gives a station to start (0: none). A playlist's entries share it,
    // so that a dead or hanging first entry leaves time for a working later one.
    virtual void SetConnectTimeout(int milliseconds) = 0;

Q_SIGNALS:
    // Emitted on every change of State, and again with Buffering when buffering restarts.
    void StateChanged(TPlayerState state);
};
