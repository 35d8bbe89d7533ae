// The play indicators that every playback operation keeps in step: the application icon, the
// tray icon, the compact view's play/pause button with the tray menu's play item, and the
// application title (the task bar's text for the main window). UI thread only.
#pragma once

#include <QIcon>
#include <QString>

enum class TPlayIcon {
    Play,   // playing (imPlay)
    Pause,  // paused (imPause)
    Idle,   // nothing plays (Image5)
    Wait,   // connecting or buffering (ImageWait)
};

const QIcon& PlayIndicatorIcon(TPlayIcon kind);

// The icon of the task bar button and of every window without one of its own.
void SetApplicationIcon(TPlayIcon kind);
// The tray icon shows what the application icon shows.
void TrayIconFromApplication();
// The compact view's button offers to pause (playing) or to play; the tray menu's play item
// takes the button's hint as its caption.
void SetCompactPlayButton(bool playing);

// Hints and captions that offer to play and to pause.
extern const QString OfferPlayText;
extern const QString OfferPauseText;

// The main window's icon text, which task bars show for it; the window caption is left alone.
// On X11 the change reaches the server at once.
void SetApplicationTitle(const QString& title);
