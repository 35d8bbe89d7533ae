// The tray submenu "Таймер сна" and what it drives: the minutes left as a line of the tray
// icon's tooltip, the fade of the playing volume to silence once they have run out, the pause
// after the fade, and the listener's level given back to the engine for the next play. The
// volume slider is never moved, so the saved volume is the listener's, not the faded one.
// UI thread only.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>

#include "playback/SleepTimer.h"

class QAction;
class QActionGroup;
class QMenu;
class QSystemTrayIcon;
class TPlayer;

class TSleepTimerMenu : public QObject {
    Q_OBJECT
public:
    // Adds the submenu to trayMenu before `before`. silence: the engine volume that is silent
    // (the volume slider's minimum, on the engine's own scale); pause: the window's pause, which
    // keeps its play buttons in step.
    TSleepTimerMenu(QMenu& trayMenu, QAction* before, QSystemTrayIcon& trayIcon, TPlayer& player,
                    std::function<int()> silence, std::function<void()> pause, QObject* parent);

    // The minute's length in milliseconds: 60000, or VOLNAR_SLEEP_MINUTE_MS for the tests.
    static qint64 MinuteMs();

private:
    void Choose(int minutes);
    void Tick();
    void EndFade();
    void ShowMinutesLeft(int minutes);

    QSystemTrayIcon& trayIcon_;
    TPlayer& player_;
    std::function<int()> silence_;
    std::function<void()> pause_;
    QElapsedTimer clock_;
    TSleepTimer timer_;
    QTimer tick_;
    QActionGroup* choices_;
    QAction* off_;
    bool fading_ = false;
    int level_ = 0;    // the listener's level, taken when the fade starts
    int lastSet_ = 0;  // the faded volume last given to the engine
};
