// The media player control of the default engine: the operations, properties and events of the
// Windows Media Player control that the program uses, over a GStreamer playbin.
// Lives on the UI thread; every call and every signal happens there. The one other thread is a
// short job of Qt's global pool that reads a station's name header itself (see
// FetchStationName); its result comes back to the UI thread, stamped with the generation.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <memory>

class PlaylistJob;
class QTimer;
class WindowsMediaPlayer;
typedef struct _GstElement GstElement;
typedef struct _GstMessage GstMessage;

// The control's play states, numbered as the control numbers them.
enum class WMPPlayState : int {
    wmppsUndefined = 0,  // nothing loaded, or the address could not be opened
    wmppsStopped = 1,
    wmppsPaused = 2,
    wmppsPlaying = 3,
    wmppsBuffering = 6,
    wmppsWaiting = 7,        // connected or connecting, waiting for the server's data
    wmppsMediaEnded = 8,     // the stream ended or dropped
    wmppsTransitioning = 9,  // the address was written; resolving and opening it
    wmppsReady = 10,
};

// controls.play / pause / stop.
class WMPControls {
public:
    void play();
    void pause();
    void stop();

private:
    friend class WindowsMediaPlayer;
    explicit WMPControls(WindowsMediaPlayer& player) : player_(player) {}
    WindowsMediaPlayer& player_;
};

// settings.volume: 0..100 on the perceptual scale of a volume slider.
class WMPSettings {
public:
    int volume() const { return volume_; }
    void setVolume(int volume);

private:
    friend class WindowsMediaPlayer;
    explicit WMPSettings(WindowsMediaPlayer& player) : player_(player) {}
    WindowsMediaPlayer& player_;
    int volume_ = 50;
};

// network.bitRate (bit/s) and network.bufferingProgress (%).
class WMPNetwork {
public:
    int bitRate() const { return bitRate_; }
    int bufferingProgress() const { return bufferingProgress_; }

private:
    friend class WindowsMediaPlayer;
    WMPNetwork() = default;
    int bitRate_ = 0;
    int bufferingProgress_ = 0;
};

// currentMedia.name: the title the stream announces, otherwise the station name it gives.
class WMPMedia {
public:
    QString name() const { return title_.isEmpty() ? stationName_ : title_; }
    // The station's own name alone (icy-name).
    QString stationName() const { return stationName_; }

private:
    friend class WindowsMediaPlayer;
    WMPMedia() = default;
    QString title_;
    QString stationName_;
};

class WindowsMediaPlayer : public QObject {
    Q_OBJECT

public:
    explicit WindowsMediaPlayer(QObject* parent = nullptr);
    ~WindowsMediaPlayer() override;

    WindowsMediaPlayer(const WindowsMediaPlayer&) = delete;
    WindowsMediaPlayer& operator=(const WindowsMediaPlayer&) = delete;

    // Writing starts playing the address (a stream or a playlist) without a further call.
    QString URL() const { return url_; }
    void setURL(const QString& url);

    int playState() const { return static_cast<int>(playState_); }
    // What went wrong last, for a message; empty when nothing did.
    QString errorDescription() const { return errorDescription_; }

    WMPControls controls{*this};
    WMPSettings settings{*this};
    WMPNetwork network;
    WMPMedia currentMedia;

    // The element that receives the decoded audio, for measurements; null before the first start.
    GstElement* audioSink() const;

    // Loads GStreamer and builds the pipeline now rather than at the first address written; a
    // start-up calls it once its window shows.
    void Prepare();

    // The program's connect time-out in ms: a station that has neither buffered nor played
    // within it from the URL write (or play) is given up by the program. Each entry of a
    // playlist but the last gets its share of what is left of it, at least kMinEntryConnectMs, so
    // that a dead or hanging entry cannot use it up before a working later one is tried; the
    // last entry has what is left. 0 (the default) sets no limit of the control's own.
    void setConnectTimeout(int milliseconds);
    int connectTimeout() const { return connectTimeoutMs_; }
    static constexpr int kMinEntryConnectMs = 2000;

Q_SIGNALS:
    void PlayStateChange(int NewState);
    // Start is true when buffering begins, false when it ends.
    void Buffering(bool Start);
    // The stream ended or dropped after it had played.
    void Disconnect(int Result);
    // The address could not be opened (playState reads 0 by then) or failed later.
    void Error();
    void StatusChange();
    void Warning(int WarningType, int Param, const QString& Description);

protected:
    void customEvent(QEvent* event) override;

private:
    friend class WMPControls;
    friend class WMPSettings;

    // Builds the pipeline once; false when GStreamer cannot (playbin missing), tried only once.
    bool EnsurePipeline();
    struct Pipeline;

    void Play();
    void Pause();
    void Stop();
    void ApplyVolume();

    void OnResolved(const QStringList& urls, const QString& error);
    void OpenEntry();
    void StartEntryLimit();
    void HandleMessage(GstMessage* message);
    void HandleAudio();
    void HandleBuffering(int percent);
    bool ReplyIsPlaylist() const;
    void HandleTags(GstMessage* message);
    void HandleFailure(const QString& description);
    void HandleEnd(int result);
    void GoPlaying();
    void SetPlayState(WMPPlayState state);
    void ResetMediaInfo();
    // GStreamer's https source replaces the bytes of a header that is not UTF-8 (a Windows-1251
    // icy-name) with U+FFFD before we see it: the name is read once more, as bytes, by a request
    // of our own.
    void FetchStationName();
    bool stationNameAsked_ = false;  // for the current entry

    QString url_;
    WMPPlayState playState_ = WMPPlayState::wmppsUndefined;
    QString errorDescription_;

    std::unique_ptr<Pipeline> pipeline_;
    PlaylistJob* playlistJob_ = nullptr;  // child object
    QStringList entries_;                 // stream addresses of the current URL, tried in order
    int entryIndex_ = 0;
    // The URL was opened as it is and its answer was then fetched as a playlist: not again.
    bool replyResolved_ = false;
    QString replyType_;       // Content-Type of the current entry's HTTP answer
    QString redirectTarget_;  // set just before OpenEntry reopens the entry there
    int redirectHops_ = 0;    // such reopenings of the current entry

    int connectTimeoutMs_ = 0;
    QElapsedTimer connectClock_;    // since the URL write or the play that started over
    QTimer* entryLimit_ = nullptr;  // child object; the current entry's own connect limit

    // What the user asked for; buffering may hold the pipeline in PAUSED meanwhile.
    enum class Target { Stopped, Paused, Playing };
    Target target_ = Target::Stopped;
    bool buffering_ = false;      // paused by us until the buffer is full again
    bool pipelineTried_ = false;  // EnsurePipeline ran
    bool hasPlayed_ = false;      // the current entry reached PLAYING at least once
    // The current entry's decoded audio reached the sink's input: it is a station. Until then
    // its buffering is held back (heldPercent_), as an HTML page or any other answer that is not
    // audio buffers too before it fails.
    bool audioKnown_ = false;
    int heldPercent_ = -1;
    bool bufferingShown_ = false;  // Buffering(true) was emitted for the current entry

    // Bus messages are stamped with this on the streaming thread; bumping it on the UI thread
    // makes every message of the previous entry drop on arrival.
    std::atomic<std::uint64_t> generation_{0};
};
