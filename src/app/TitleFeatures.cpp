#include "app/TitleFeatures.h"

#include <QAction>
#include <QDateTime>
#include <QElapsedTimer>
#include <QMenu>

#include "app/Forms.h"
#include "catalogue/StationListView.h"
#include "catalogue/StationWork.h"
#include "platform/os/ProgramFolder.h"
#include "playback/RadioWork.h"
#include "settings/ExtraSettingsPage.h"
#include "settings/Notifications.h"
#include "settings/SettingsForm.h"
#include "settings/Vars.h"
#include "views/HistoryForm.h"

using namespace Qt::StringLiterals;

namespace {

std::int64_t MonotonicMs() {
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

void RememberStation(const QString& station) {
    if (ExtraSettings != nullptr) {
        ExtraSettings->LastStation = station;
    }
}

}  // namespace

TTitleFeatures::TTitleFeatures(IPlaybackView& view, QMenu& menu, QAction* before, QObject* parent)
    : QObject(parent),
      watch_(view),
      notices_(&MonotonicMs),
      history_(ProgramFile(u"History.dat"_s)) {
    history_.Load();
    historyAction_ = new QAction(u"История"_s, &menu);
    historyAction_->setObjectName(u"HistoryItem"_s);
    menu.insertAction(before, historyAction_);
    connect(historyAction_, &QAction::triggered, this, &TTitleFeatures::ShowHistory);

    connect(&watch_, &TTitleWatch::StationStarted, this, [this](const QString& station) {
        notices_.Started();
        RememberStation(station);
    });
    connect(&watch_, &TTitleWatch::StationStopped, this, [] { RememberStation(QString()); });
    connect(&watch_, &TTitleWatch::TitleChanged, this, &TTitleFeatures::OnTitle);
}

TTitleFeatures::~TTitleFeatures() = default;

void TTitleFeatures::OnTitle(const QString& station, const QString& title) {
    if (HistorySizeSetting() > 0) {
        history_.Add(TSongEntry{QDateTime::currentDateTime(), station, title},
                     HistorySizeSetting());
        if (historyWindow_ && historyWindow_->isVisible()) {
            historyWindow_->Refresh();
        }
    }
    // Only where notifications are balloons (or the desktop's notices): where they are message
    // boxes, one at every song would stop the listener each time. Each takes the last one's place.
    const bool balloons = SettingsF == nullptr || SettingsF->chShowBalloons->isChecked();
    if (NotifyTitlesOn() && balloons && notices_.Accept(station, title)) {
        ShowReplacingNotification(ProductName,
                                  station.isEmpty() ? title : station + u": "_s + title,
                                  static_cast<int>(NotifyKind::Information), 5000);
    }
}

void TTitleFeatures::ShowHistory() {
    if (!historyWindow_) {
        historyWindow_ = std::make_unique<THistoryF>(history_);
    }
    historyWindow_->Refresh();
    historyWindow_->show();
    historyWindow_->raise();
    historyWindow_->activateWindow();
}

bool TTitleFeatures::StartUp(const TsListView& stations, const TsListView& favorites,
                             bool stationGiven) {
    if (ExtraSettings == nullptr) {
        return false;
    }
    // A station given on the command line is this run's, and is remembered once it plays.
    if (stationGiven) {
        return false;
    }
    // What was on at the end of the last run is taken once; from now on this run's station counts.
    const QString name = ExtraSettings->LastStation;
    ExtraSettings->LastStation.clear();
    if (!ResumeLastStationOn() || name.isEmpty()) {
        return false;
    }
    QString address;
    StationUrlByName(stations, name, address);
    if (address.isEmpty()) {
        StationUrlByName(favorites, name, address);
    }
    if (address.isEmpty()) {
        return false;
    }
    // Not as a double-click: a resumed station that fails is not taken out of the list.
    PlayStream(address);
    return true;
}
