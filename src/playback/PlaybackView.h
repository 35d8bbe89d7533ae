// What the player needs of the windows, implemented by the main window: the status line, the play
// indicators that every playback operation keeps in step, the station list it picks from, and the
// catalogue's reactions to a station that answers or fails. The player never reaches into a
// window's widgets itself. UI thread only.
#pragma once

#include <QString>

class TsListView;

enum class TPlayIcon {
    Play,   // playing (imPlay)
    Pause,  // paused (imPause)
    Idle,   // nothing plays (Image5)
    Wait,   // connecting or buffering (ImageWait)
};

class IPlaybackView {
public:
    virtual ~IPlaybackView() = default;

    // The status line (Panel1) and its hint, which carries the stream's announced title.
    virtual void SetStatusText(const QString& text) = 0;
    virtual QString StatusText() const = 0;
    virtual void SetStatusHint(const QString& hint) = 0;
    virtual QString StatusHint() const = 0;

    // The application icon and the tray icon.
    virtual void ShowPlayIcon(TPlayIcon icon) = 0;
    // The compact view's play button offers to pause (playing) or to play; the tray menu's play
    // item takes its caption from it.
    virtual void ShowCompactPlayButton(bool playing) = 0;
    // The main window's play/pause button's hint ("Воспроизвести" or "Приостановить").
    virtual void SetPlayButtonHint(const QString& hint) = 0;
    virtual QString PlayButtonHint() const = 0;
    // The tray icon's tooltip, and the task bar's text for the main window.
    virtual void SetTrayHint(const QString& hint) = 0;
    // A second line of the tray icon's tooltip, under the hint: the song that plays ("station —
    // title"); empty removes it.
    virtual void SetTrayTitle(const QString& /*line*/) {}
    virtual void SetApplicationTitle(const QString& title) = 0;
    // The station info popup's two lines.
    virtual void ShowStationInfo(const QString& name, const QString& description) = 0;
    // The 200 ms timer that shows the buffering progress.
    virtual void SetBufferingTimer(bool on) = 0;

    // The station list that random and first-station starts pick from, and that names addresses.
    virtual const TsListView& StationList() const = 0;

    // The started station answered (buffering or playing): its connect timeout ends.
    virtual void StationAnswered() = 0;
    // The station started by the last double-click failed to open: it leaves the list for this run.
    virtual void StartedStationFailed() = 0;

    // A notification through the program's usual path (balloon or message box).
    virtual void Notify(const QString& title, const QString& text, int kind, int milliseconds) = 0;
};

// Hints and captions that offer to play and to pause.
extern const QString OfferPlayText;
extern const QString OfferPauseText;
