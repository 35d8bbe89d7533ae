/*
 * Polls the active player on a timer and turns its state and announced title into signals and view
 * updates. Poll first compares the address now on with address_. On a change it clears any shown
 * title and emits StationStarted or StationStopped. Then, only while the engine is Playing, it
 * reads NowPlaying and blanks a title that merely repeats the station's caption or the stream's
 * own station name. When the result differs from title_, it updates the status hint and tray title
 * and emits TitleChanged for a non-empty title. StationOf maps an address to a caption through the
 * station list, falling back to the last double-clicked station.
 */
#include "playback/TitleWatch.h"

#include "catalogue/StationWork.h"
#include "playback/PlaybackView.h"
#include "playback/Player.h"
#include "playback/PlayerState.h"
#include "playback/UiThread.h"

using namespace Qt::StringLiterals;

namespace {

// A new song shows within a second; on whole seconds (a very coarse timer), so that this poll and
// the media controls' share one wake-up of the UI thread.
constexpr int kPollMs = 1000;

// Connecting through Paused count as on. Idle, Ended and Failed do not. The trailing return covers
// a value outside the listed enumerators.
bool IsOn(TPlayerState state) {
    switch (state) {
        case TPlayerState::Connecting:
        case TPlayerState::Waiting:
        case TPlayerState::Buffering:
        case TPlayerState::Playing:
        case TPlayerState::Paused:
            return true;
        case TPlayerState::Idle:
        case TPlayerState::Ended:
        case TPlayerState::Failed:
            return false;
    }
    return false;
}

bool SameName(const QString& a, const QString& b) {
    // Only b is trimmed here; Poll passes an already trimmed a. An empty b never matches, so an
    // unknown station caption cannot blank a real title.
    return !b.isEmpty() && a.compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

}  // namespace

TTitleWatch::TTitleWatch(IPlaybackView& view, QObject* parent) : QObject(parent), view_(view) {
    connect(&poll_, &QTimer::timeout, this, &TTitleWatch::Poll);
    poll_.setTimerType(Qt::VeryCoarseTimer);
    poll_.start(kPollMs);
}

QString TTitleWatch::StationOf(const QString& address) const {
    QString name;
    StationNameByUrl(view_.StationList(), address, name);
    // An address the list does not carry (a favourite whose station left it) is the station the
    // last double-click started.
    if (name.isEmpty() && address == CurrentStationAddress) {
        name = CurrentStationName;
    }
    return name;
}

QString TTitleWatch::StationOn() const {
    if (ActivePlayer == nullptr) {
        return {};
    }
    TPlayerEngine& engine = ActivePlayer->Engine();
    // While the player is reconnecting, the station is still reported, even though the engine's
    // state says it is off.
    if (!IsOn(engine.State()) && !ActivePlayer->Reconnecting()) {
        return {};
    }
    return StationOf(engine.Address());
}

void TTitleWatch::Poll() {
    VOLNAR_ASSERT_UI_THREAD();
    if (ActivePlayer == nullptr) {
        return;
    }
    TPlayerEngine& engine = ActivePlayer->Engine();
    const TPlayerState state = engine.State();
    // An off state maps to an empty address. A stop therefore reads as a change to empty
    // (StationStopped), and a restart of the same address after an end reads as a change back
    // (StationStarted).
    const QString address = IsOn(state) ? engine.Address() : QString();
    if (address != address_) {
        address_ = address;
        if (!title_.isEmpty()) {
            title_.clear();
            view_.SetTrayTitle(QString());
        }
        if (!address.isEmpty()) {
            Q_EMIT StationStarted(StationOf(address));
        } else {
            Q_EMIT StationStopped();
        }
    }
    // In other on states, such as Paused or Buffering, the last title is kept unchanged.
    if (state != TPlayerState::Playing) {
        return;
    }
    const TNowPlaying now = engine.NowPlaying();
    const QString station = StationOf(now.Address);
    QString title = now.Title.trimmed();
    // Example: station "Radio X" announcing " radio x " trims to "radio x", matches
    // case-insensitively and is cleared.
    if (SameName(title, station) || SameName(title, now.StationName)) {
        title.clear();
    }
    if (title == title_) {
        return;
    }
    title_ = title;
    // The hint gets the raw announced text even when the title was blanked for the tray.
    view_.SetStatusHint(now.Title);
    // Gives "station — title", just the title when the station is unknown, or empty when there is
    // no song.
    view_.SetTrayTitle(title.isEmpty() || station.isEmpty() ? title : station + u" — "_s + title);
    if (!title.isEmpty()) {
        Q_EMIT TitleChanged(station, title);
    }
}
