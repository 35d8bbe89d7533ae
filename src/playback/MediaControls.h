// The desktop's media controls (MPRIS 2): the program as org.mpris.MediaPlayer2.volnar on the
// session bus, so that media keys, sound applets and playerctl show and control what plays.
// Every command ends in the playback operations the tray and the hot keys use; nothing here asks
// which engine plays.
//
// What it announces is read from the player twice a second and on every command, and each
// property is announced (PropertiesChanged) only when its value has changed.
//
// Threads: UI thread only (QtDBus delivers the calls there).
#pragma once

#include <QDBusContext>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>
#include <functional>
#include <set>

class ICompactHost;
class IPlaybackView;
class ISettingsView;

class TMediaControls : public QObject, protected QDBusContext {
    Q_OBJECT
public:
    static const QString ServiceName;  // org.mpris.MediaPlayer2.volnar
    static const QString ObjectPath;   // /org/mpris/MediaPlayer2

    // The three views are the main window's; it outlives this object.
    TMediaControls(IPlaybackView& playback, ISettingsView& settings, ICompactHost& host,
                   QObject* parent = nullptr);
    ~TMediaControls() override;

    // Takes the bus name; false (and one line in the log) without a session bus or the name.
    bool Publish();

    // org.mpris.MediaPlayer2. The commands run from the event loop, after the caller's reply.
    void Raise();
    void Quit();

    // org.mpris.MediaPlayer2.Player.
    QString PlaybackStatus() const { return status_; }
    QVariantMap Metadata() const { return metadata_; }
    double Volume() const { return volume_; }
    void SetVolume(double volume);
    void PlayPause();
    void Play();
    void Pause();
    void Stop();
    void Next();
    void Previous();
    // An address the program does not play (other than http, https, mms) is refused with
    // InvalidArgs.
    void OpenUri(const QString& uri);

    // Reads the player and announces what changed.
    void Refresh();

private:
    // Runs a command from the event loop, then refreshes what is announced.
    void Later(std::function<void()> command);
    QString StationName(const QString& address) const;
    int StationImage(const QString& name) const;
    QString StationPictureUrl(int imageIndex);
    QVariantMap MetadataFor(const QString& address, const QString& title, quint64 track);

    IPlaybackView& playback_;
    ISettingsView& settings_;
    ICompactHost& host_;
    QTimer poll_;
    bool published_ = false;

    QString status_ = QStringLiteral("Stopped");
    QVariantMap metadata_;
    double volume_ = 1.0;
    // What the metadata was made of, and the number of the track it names.
    QString address_;
    QString title_;
    quint64 track_ = 0;

    // The addresses started in this run, oldest first, without repeats in a row.
    QStringList history_;
    // The station pictures already in the cache folder.
    std::set<int> writtenPictures_;
};
