// Where the notifications appear: the tray icon's balloons, the status line, and the window that owns the message
// box shown in their place. Implemented by the main window, which registers itself while it
// exists. UI thread only.
#pragma once

#include <QString>
#include <QSystemTrayIcon>

class QWidget;

class INotificationTarget {
public:
    virtual ~INotificationTarget() = default;

    // Whether the desktop has a system tray to show balloons at.
    virtual bool HasTray() const = 0;
    // A balloon at the tray icon, texts already cut to what the tray takes.
    virtual void ShowBalloon(const QString& title, const QString& text,
                             QSystemTrayIcon::MessageIcon icon, int milliseconds) = 0;
    // Shows text in the status line for milliseconds, then what it showed before (unless
    // something else was written there meanwhile).
    virtual void ShowStatusNotice(const QString& text, int milliseconds) = 0;
    // The window that owns the program's message boxes.
    virtual QWidget* MessageOwner() = 0;
};

// The main window while it exists, nullptr otherwise.
inline INotificationTarget* ActiveNotificationTarget = nullptr;
