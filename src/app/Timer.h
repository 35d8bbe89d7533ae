// A window timer with the semantics the program's timers are written for: it runs while it is
// enabled and its interval is positive (an interval of 0 never fires); a change of the interval,
// or switching it off and on, starts the period anew. Setting an unchanged value does nothing.
#pragma once

#include <QObject>
#include <QTimer>

class TTimer : public QObject {
    Q_OBJECT
public:
    TTimer(QObject* parent, int interval, bool enabled);

    int Interval() const { return interval_; }
    void SetInterval(int ms);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool on);
    // Whether the timer would fire: enabled with a positive interval.
    bool IsActive() const { return timer_.isActive(); }

Q_SIGNALS:
    void OnTimer();

private:
    void Apply();

    QTimer timer_;
    int interval_;
    bool enabled_;
};
