/*
 * Filters announced titles against stored marks: a rejected title changes nothing, and only an
 * accepted one records its time and text. Example: after Started at 5000, a title at 6500 is 1500
 * ms in, under 2000, so it is dropped.
 */
#include "settings/TitleNotices.h"

#include <utility>

TTitleNoticeRules::TTitleNoticeRules(TClock clock) : clock_(std::move(clock)) {}

void TTitleNoticeRules::Started() {
    startedAt_ = clock_();
    started_ = true;
}

bool TTitleNoticeRules::Accept(const QString& station, const QString& title) {
    const QString song = title.trimmed();
    if (song.isEmpty() || song.compare(station.trimmed(), Qt::CaseInsensitive) == 0 ||
        song == lastTitle_) {
        return false;
    }
    const std::int64_t now = clock_();
    if (started_ && now - startedAt_ < StartQuietMs) {
        return false;
    }
    if (noticed_ && now - lastNoticeAt_ < MinGapMs) {
        return false;
    }
    noticed_ = true;
    lastNoticeAt_ = now;
    lastTitle_ = song;
    return true;
}
