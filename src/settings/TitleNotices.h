// When a new song title is worth a notification: only a real title (not empty, not the station's
// own name), never the one notified last, none in the burst of titles a station sends as it
// starts, and at most one every ten seconds. The clock is given, so that the rules can be checked
// without waiting. UI thread only.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>

class TTitleNoticeRules {
public:
    // Milliseconds from any fixed origin, never going back.
    using TClock = std::function<std::int64_t()>;

    static constexpr std::int64_t StartQuietMs = 2000;
    static constexpr std::int64_t MinGapMs = 10000;

    explicit TTitleNoticeRules(TClock clock);

    // A station has started (or started again): its first titles come as a burst.
    void Started();
    // True when title, just announced by station, is to be notified; counts it as notified then.
    bool Accept(const QString& station, const QString& title);

private:
    TClock clock_;
    std::int64_t startedAt_ = 0;
    bool started_ = false;
    std::int64_t lastNoticeAt_ = 0;
    bool noticed_ = false;
    QString lastTitle_;
};
