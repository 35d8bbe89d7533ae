// Follows the title of the song the station announces, whichever engine plays: it looks at the
// player twice a second and, on a change, puts the title into the status line's hint and the tray
// icon's tooltip ("station — title"), then reports it to whoever keeps or announces songs. A
// title that is empty or only the station's name is no song: it clears what shows and is not
// reported.
//
// Threads: UI thread only.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class IPlaybackView;

class TTitleWatch : public QObject {
    Q_OBJECT
public:
    // view: the main window, which outlives this object.
    explicit TTitleWatch(IPlaybackView& view, QObject* parent = nullptr);

    // The caption of the station the player is on (connecting, playing or paused); empty when
    // nothing plays.
    QString StationOn() const;
    // The song shown now; empty when none.
    const QString& Title() const { return title_; }

    // Looks at the player now (the timer does it twice a second).
    void Poll();

Q_SIGNALS:
    // A station began to play, or an address started again after a stop or an end.
    void StationStarted(const QString& station);
    // Nothing plays any more (stopped, ended, failed).
    void StationStopped();
    // A new song on station.
    void TitleChanged(const QString& station, const QString& title);

private:
    QString StationOf(const QString& address) const;

    IPlaybackView& view_;
    QTimer poll_;
    QString address_;  // what played at the last look; empty when nothing did
    QString title_;
};
