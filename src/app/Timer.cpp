/*
 * Wraps a QTimer so that it runs only while enabled with a positive interval. Each setter skips
 * unchanged values and otherwise restarts the timer through Apply.
 */
#include "app/Timer.h"

#include <algorithm>

TTimer::TTimer(QObject* parent, int interval, bool enabled)
    : QObject(parent), interval_(std::max(0, interval)), enabled_(enabled) {
    connect(&timer_, &QTimer::timeout, this, &TTimer::OnTimer);
    Apply();
}

void TTimer::SetInterval(int ms) {
    ms = std::max(0, ms);
    if (ms == interval_) {
        return;
    }
    interval_ = ms;
    Apply();
}

void TTimer::SetEnabled(bool on) {
    if (on == enabled_) {
        return;
    }
    enabled_ = on;
    Apply();
}

void TTimer::Apply() {
    // QTimer treats 0 as "fire whenever the loop is idle"; here it means "never".
    if (enabled_ && interval_ > 0) {
        timer_.start(interval_);
    } else {
        timer_.stop();
    }
}
