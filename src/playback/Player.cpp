#include "playback/Player.h"

#include <QRandomGenerator>
#include <vector>

#include "catalogue/DirectoryClicks.h"
#include "catalogue/StationListView.h"
#include "catalogue/StationWork.h"
#include "playback/PipelineEngine.h"
#include "playback/PipelineModule.h"
#include "playback/PlaybackView.h"
#include "playback/PlayerState.h"
#include "playback/UiThread.h"
#include "settings/Notifications.h"
#include "settings/Vars.h"

using namespace Qt::StringLiterals;

const QString OfferPlayText = u"Воспроизвести"_s;
const QString OfferPauseText = u"Приостановить"_s;

namespace {

QString ChannelText(int channels) {
    switch (channels) {
        case 0:
            return {};
        case 1:
            return u"Mono"_s;
        case 2:
            return u"Stereo"_s;
        default:
            return u"Other"_s;
    }
}

}  // namespace

TPlayer::TPlayer(IPlaybackView& view, TPlayerEngine& media, QObject* parent)
    : QObject(parent), view_(view), media_(media) {
    Connect(media_);
    reconnectTimer_.setSingleShot(true);
    connect(&reconnectTimer_, &QTimer::timeout, this, [this] {
        reconnecting_ = true;
        Engine().Play(reconnectAddress_);
    });
    ActivePlayer = this;
}

TPlayer::~TPlayer() {
    if (ActivePlayer == this) {
        ActivePlayer = nullptr;
    }
}

TPlayerEngine& TPlayer::Engine() {
    VOLNAR_ASSERT_UI_THREAD();
    if (PlayerBackend == TPlayerBackend::WMP) {
        return media_;
    }
    if (!pipeline_) {
        pipeline_ = std::make_unique<TPipelineEngine>();
        Connect(*pipeline_);
    }
    return *pipeline_;
}

void TPlayer::Connect(TPlayerEngine& engine) {
    connect(&engine, &TPlayerEngine::StateChanged, this, [this, &engine](TPlayerState state) {
        // Only the engine that plays speaks to the windows.
        if (&engine == &Engine()) {
            OnStateChanged(state);
        }
    });
}

void TPlayer::ShowPlaying() {
    view_.SetBufferingTimer(true);
    view_.ShowPlayIcon(TPlayIcon::Play);
    view_.ShowCompactPlayButton(true);
}

void TPlayer::ShowStopped() {
    view_.SetApplicationTitle(ProductName);
    view_.SetBufferingTimer(false);
    view_.ShowPlayIcon(TPlayIcon::Idle);
    view_.ShowCompactPlayButton(false);
    view_.SetPlayButtonHint(OfferPlayText);
    view_.SetTrayHint(ProductName);
}

void TPlayer::PlayStream(const QString& address) {
    VOLNAR_ASSERT_UI_THREAD();
    CancelReconnect();
    // Until the new address plays, the task bar names no station.
    view_.SetApplicationTitle(ProductName);
    // A recording of this stream goes into the folder of the station it belongs to. "-play"
    // and the like start an address without naming the current station: the list names it.
    QString station = address == CurrentStationAddress ? CurrentStationName : QString();
    const TsListView& list = view_.StationList();
    for (int i = 0; station.isEmpty() && i < list.ItemCount(); ++i) {
        const TListItem& item = list.Item(i);
        if (item.IsStation() && item.SubItems.contains(address)) {
            station = item.Caption;
        }
    }
    SetRecordingStation(station.toStdString());
    Engine().Play(address);
    ShowPlaying();
    ReportDirectoryClick(address);
}

void TPlayer::StopPlayback() {
    VOLNAR_ASSERT_UI_THREAD();
    CancelReconnect();
    Engine().Stop();
    view_.SetApplicationTitle(ProductName);
    view_.SetBufferingTimer(false);
    view_.ShowPlayIcon(TPlayIcon::Idle);
    view_.ShowCompactPlayButton(false);
}

void TPlayer::PausePlayback() {
    VOLNAR_ASSERT_UI_THREAD();
    CancelReconnect();
    Engine().Pause();
    view_.SetBufferingTimer(false);
    view_.ShowPlayIcon(TPlayIcon::Pause);
    view_.ShowCompactPlayButton(false);
}

void TPlayer::ResumePlayback() {
    VOLNAR_ASSERT_UI_THREAD();
    CancelReconnect();
    TPlayerEngine& engine = Engine();
    if (!engine.Address().isEmpty()) {
        engine.Resume();
    } else if (const TsListView& list = view_.StationList();
               list.ItemCount() > 0 && list.Item(0).IsStation()) {
        // Nothing has been loaded yet: the first station of the list plays. A command item in
        // first place has no address to play.
        const TListItem first = list.Item(0);
        engine.Play(first.SubItems.front());
        view_.Notify(ProductName, u"Сейчас играет: "_s + first.Caption,
                     static_cast<int>(NotifyKind::Information), 5000);
        view_.SetTrayHint(ProductName + u" - "_s + first.Caption);
    }
    ShowPlaying();
}

void TPlayer::PlayRandomStation(bool notify) {
    VOLNAR_ASSERT_UI_THREAD();
    // Drawing among the stations that have an address is the same uniform draw as drawing among
    // all of them and drawing again on an empty one, and it ends even when none has one.
    const TsListView& list = view_.StationList();
    std::vector<int> playable;
    playable.reserve(static_cast<std::size_t>(std::max(list.ItemCount(), 0)));
    for (int i = 0; i < list.ItemCount(); ++i) {
        const TListItem& item = list.Item(i);
        if (item.IsStation() && !item.SubItems.front().isEmpty()) {
            playable.push_back(i);
        }
    }
    if (playable.empty()) {
        return;
    }
    const auto drawn = QRandomGenerator::global()->bounded(static_cast<quint32>(playable.size()));
    // Copied: the notification below may be a modal box, during which the list can change.
    const TListItem item = list.Item(playable[drawn]);
    PlayStream(item.SubItems.front());
    if (notify) {
        view_.Notify(ProductName, u"Сейчас играет: "_s + item.Caption,
                     static_cast<int>(NotifyKind::Information), 5000);
    }
    view_.SetTrayHint(ProductName + u" - "_s + item.Caption);
    if (IsPlaying()) {
        UpdateNowPlaying();
    }
}

void TPlayer::PlayOrPause() {
    VOLNAR_ASSERT_UI_THREAD();
    if (IsPlaying()) {
        PausePlayback();
    } else if (PlayerBackend != TPlayerBackend::WMP || !Engine().Address().isEmpty()) {
        ResumePlayback();
    }
}

bool TPlayer::IsPlaying() {
    return Engine().IsPlaying();
}

void TPlayer::UpdateNowPlaying() {
    VOLNAR_ASSERT_UI_THREAD();
    const TNowPlaying now = Engine().NowPlaying();
    CurrentStreamUrl = now.Address;
    QString name;
    StationNameByUrl(view_.StationList(), CurrentStreamUrl, name);
    // An address the list does not carry (a favourite whose station left the list, a second
    // address) is the station the last double-click started.
    const QString caption =
        name.isEmpty() && CurrentStreamUrl == CurrentStationAddress ? CurrentStationName : name;
    QString status = caption + u" :: "_s + QString::number(now.BitRate / 1000) + u" kbps"_s;
    if (now.Channels > 0) {
        status += u" :: "_s + ChannelText(now.Channels);
    }
    view_.SetStatusText(status);
    view_.SetStatusHint(now.Title);
    view_.SetApplicationTitle(caption + u" - "_s + ProductName);
    view_.ShowPlayIcon(TPlayIcon::Play);
    view_.SetPlayButtonHint(OfferPauseText);
    view_.ShowStationInfo(caption, now.Title);
}

void TPlayer::BufferingTick() {
    if (Engine().State() != TPlayerState::Buffering || Reconnecting()) {
        return;
    }
    view_.SetStatusText(u"Буферизация..."_s + QString::number(Engine().BufferingProgress()) + u'%');
    view_.ShowPlayIcon(TPlayIcon::Wait);
}

void TPlayer::OnStateChanged(TPlayerState state) {
    switch (state) {
        case TPlayerState::Idle:
        case TPlayerState::Connecting:
        case TPlayerState::Paused:
            break;
        case TPlayerState::Waiting:
            if (!Reconnecting()) {
                view_.SetStatusText(u"Подождите..."_s);
            }
            break;
        case TPlayerState::Buffering:
            view_.StationAnswered();
            break;
        case TPlayerState::Playing:
            // A reconnect that plays again goes on silently.
            reconnecting_ = false;
            reconnectsDone_ = 0;
            view_.StationAnswered();
            UpdateNowPlaying();
            break;
        case TPlayerState::Ended:
            if (ScheduleReconnect()) {
                break;
            }
            if (reconnectsDone_ > 0) {
                GiveUp();
                break;
            }
            ShowStopped();
            view_.SetStatusText(u"Остановлено"_s);
            break;
        case TPlayerState::Failed:
            if (reconnecting_) {
                // A reconnect never hides a station: its failures only count the attempts.
                if (!ScheduleReconnect()) {
                    GiveUp();
                }
                break;
            }
            // Only the failure of the address the double-click started takes its station out; a
            // random or command-line start that fails is not that station's fault.
            if (!CurrentStationAddress.isEmpty() && Engine().Address() == CurrentStationAddress) {
                view_.StartedStationFailed();
            }
            ShowStopped();
            view_.SetStatusText(u"Остановлено"_s);
            break;
    }
}

void TPlayer::SetReconnectAttempts(int attempts) {
    reconnectAttempts_ = std::clamp(attempts, 0, 10);
}

bool TPlayer::ScheduleReconnect() {
    if (reconnectsDone_ >= reconnectAttempts_) {
        return false;
    }
    reconnectAddress_ = Engine().Address();
    if (reconnectAddress_.isEmpty()) {
        return false;
    }
    const int delay = 1000 << reconnectsDone_;
    ++reconnectsDone_;
    reconnecting_ = true;
    view_.SetStatusText(u"Переподключение..."_s);
    view_.ShowPlayIcon(TPlayIcon::Wait);
    reconnectTimer_.start(delay);
    return true;
}

void TPlayer::CancelReconnect() {
    reconnectTimer_.stop();
    reconnecting_ = false;
    reconnectsDone_ = 0;
}

void TPlayer::GiveUp() {
    reconnecting_ = false;
    reconnectsDone_ = 0;
    ShowStopped();
    view_.SetStatusText(u"Остановлено"_s);
    view_.Notify(ProductName, u"Соединение с радиостанцией потеряно"_s,
                 static_cast<int>(NotifyKind::Warning), 5000);
}
