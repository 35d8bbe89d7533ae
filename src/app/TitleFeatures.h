// What the program does with the songs a station announces, beyond showing them: a notification
// at each new song (when switched on), the song history with its window "История" in the tray
// menu, and the station that was on at the end of a run, to start it again at the next start.
//
// Threads: UI thread only.
#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "playback/SongHistory.h"
#include "playback/TitleWatch.h"
#include "settings/TitleNotices.h"

class QAction;
class QMenu;
class THistoryF;
class TsListView;
class IPlaybackView;

class TTitleFeatures : public QObject {
    Q_OBJECT
public:
    // The window, its tray menu and its lists outlive this object; the item "История" goes into
    // menu before the action before.
    TTitleFeatures(IPlaybackView& view, QMenu& menu, QAction* before, QObject* parent = nullptr);
    ~TTitleFeatures() override;

    // At the end of the start-up, once the settings are loaded: starts the station of the last
    // run when that is switched on, no station was given on the command line (stationGiven) and
    // the station is still in one of the lists; true when it started.
    bool StartUp(const TsListView& stations, const TsListView& favorites, bool stationGiven);

    TTitleWatch& Watch() { return watch_; }
    TSongHistory& History() { return history_; }
    // The window, made at its first showing.
    THistoryF* HistoryWindow() { return historyWindow_.get(); }
    void ShowHistory();

private:
    void OnTitle(const QString& station, const QString& title);

    TTitleWatch watch_;
    TTitleNoticeRules notices_;
    TSongHistory history_;
    std::unique_ptr<THistoryF> historyWindow_;
    QAction* historyAction_;
};
