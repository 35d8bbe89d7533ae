/*
 * Holds back each single click for the double-click interval and cancels it when a double click
 * arrives, so that the double click does not also act as a single click.
 */
#include "app/TrayClicks.h"

#include <QApplication>

TTrayClicks::TTrayClicks(QSystemTrayIcon& icon) : QObject(&icon) {
    pending_.setSingleShot(true);
    connect(&pending_, &QTimer::timeout, this, &TTrayClicks::Clicked);
    connect(&icon, &QSystemTrayIcon::activated, this, &TTrayClicks::Activated);
}

void TTrayClicks::Activated(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
        case QSystemTrayIcon::Trigger:
            // Read at every click: the desktop's setting may change while the program runs.
            pending_.start(QApplication::doubleClickInterval());
            break;
        case QSystemTrayIcon::DoubleClick:
            pending_.stop();
            Q_EMIT DoubleClicked();
            break;
        default:
            break;
    }
}
