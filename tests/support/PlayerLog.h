// Records what the media player control reports, in order, as short words a test can compare:
// "9" "7" "6" "3" ... for PlayStateChange, "buffering+" / "buffering-", "disconnect", "error@N"
// (N = playState when Error fired). Polls bufferingProgress while buffering, as the status line
// does.
#pragma once

#include "platform/wmp/WindowsMediaPlayer.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <algorithm>

class PlayerLog : public QObject {
public:
    explicit PlayerLog(WindowsMediaPlayer& player) : player_(player) {
        connect(&player, &WindowsMediaPlayer::PlayStateChange, this, [this](int state) {
            events.append(QString::number(state));
            if (state == 3 && progressAtFirstPlay < 0) {
                progressAtFirstPlay = player_.network.bufferingProgress();
            }
        });
        connect(&player, &WindowsMediaPlayer::Buffering, this, [this](bool start) {
            events.append(start ? QStringLiteral("buffering+") : QStringLiteral("buffering-"));
        });
        connect(&player, &WindowsMediaPlayer::Disconnect, this,
                [this](int) { events.append(QStringLiteral("disconnect")); });
        connect(&player, &WindowsMediaPlayer::Error, this, [this] {
            events.append(QStringLiteral("error@") + QString::number(player_.playState()));
        });
        poll_.setInterval(10);
        connect(&poll_, &QTimer::timeout, this, [this] {
            if (player_.playState() == 6) {
                bufferingPercents.append(player_.network.bufferingProgress());
            }
        });
        poll_.start();
    }

    bool Has(const QString& event) const { return events.contains(event); }
    // True when the events hold these in this order (others may come between).
    bool InOrder(const QStringList& expected) const {
        qsizetype at = 0;
        for (const QString& event : expected) {
            at = events.indexOf(event, at);
            if (at < 0) {
                return false;
            }
            ++at;
        }
        return true;
    }
    QString Text() const { return events.join(u' '); }

    QStringList events;
    QList<int> bufferingPercents;  // bufferingProgress seen while playState read 6
    int progressAtFirstPlay = -1;

private:
    WindowsMediaPlayer& player_;
    QTimer poll_;
};
