// Tells the tray icon's single click from its double click. The first click of a double click
// arrives as a click of its own; it counts only when no second click follows within the desktop's
// double-click interval, so that a double click never also does what a single click does.
#pragma once

#include <QObject>
#include <QSystemTrayIcon>
#include <QTimer>

class TTrayClicks : public QObject {
    Q_OBJECT
public:
    // A child of the icon; it reads the icon's activations from now on.
    explicit TTrayClicks(QSystemTrayIcon& icon);

Q_SIGNALS:
    // A left click that no second click followed.
    void Clicked();
    void DoubleClicked();

private:
    void Activated(QSystemTrayIcon::ActivationReason reason);

    QTimer pending_;  // runs while a click waits to see whether a second one follows
};
