// The main window's part of the play path: the engines it owns, the double-click on a list item
// with the dispatch of the command items, the play/pause button, the tray icon's click and the
// random-station command; and the window's side of the player (IPlaybackView): the status line,
// the play indicators of every window, and the catalogue's reactions to a started station.
#include <QApplication>
#include <QGuiApplication>
#include <QSystemTrayIcon>

#include "app/Forms.h"
#include "app/MainForm.h"
#include "app/MainFormVolume.h"
#include "app/PlayIndicators.h"
#include "app/RecordingMenu.h"
#include "app/SleepTimerMenu.h"
#include "app/TitleFeatures.h"
#include "catalogue/Pictures.h"
#include "catalogue/RestoreHiddenStations.h"
#include "catalogue/StationListUpdate.h"
#include "catalogue/StationListView.h"
#include "catalogue/StationWork.h"
#include "platform/net/NetworkReach.h"
#include "platform/wmp/WindowsMediaPlayer.h"
#include "playback/Player.h"
#include "playback/PlayerState.h"
#include "playback/RadioWork.h"
#include "playback/WmpEngine.h"
#include "settings/Notifications.h"
#include "settings/ProgramUpdate.h"
#include "settings/SettingsForm.h"
#include "settings/UpdateState.h"
#include "settings/Vars.h"
#include "views/CompactForm.h"
#include "views/InfoForm.h"

#if __has_include(<xcb/xcb.h>)
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#define VOLNAR_HAS_XCB 1
#else
#define VOLNAR_HAS_XCB 0
#endif

using namespace Qt::StringLiterals;

namespace {

// The address a double-click plays: the pipeline prefers an item's second address. Some built-in
// items carry a description there instead of an address; the pipeline plays their first one.
QString AddressToPlay(const TListItem& item) {
    if (PlayerBackend == TPlayerBackend::DX && item.SubItems.size() > 1 &&
        item.SubItems.at(1).contains(u"://"_s)) {
        return item.SubItems.at(1);
    }
    return item.SubItems.front();
}

// The index in the station list of the station the last double-click started, -1 when it is no
// longer there. The index taken at the double-click is trusted only while it still names that
// station: the list may have been refilled or shortened since.
int StartedStationIndex(const TForm1& form) {
    const TsListView& list = *form.sListView1;
    if (CurrentStationList == form.sListView1 && CurrentStationIndex >= 0 &&
        CurrentStationIndex < list.ItemCount()) {
        const TListItem& item = list.Item(CurrentStationIndex);
        if (item.IsStation() && item.Caption == CurrentStationName) {
            return CurrentStationIndex;
        }
    }
    for (int i = 0; i < list.ItemCount(); ++i) {
        const TListItem& item = list.Item(i);
        if (item.IsStation() && item.Caption == CurrentStationName) {
            return i;
        }
    }
    return -1;
}

// One station of the group has gone for this run: "Name=N" becomes "Name=N-1/N", "Name=W/T"
// becomes "Name=W-1/T".
void CountStationGone(TStationCatalogue& catalogue, int group) {
    if (group < 0 || group >= catalogue.GroupCountList.size()) {
        return;
    }
    QString& entry = catalogue.GroupCountList[group];
    const qsizetype equals = entry.indexOf(u'=');
    const QString name = entry.left(equals);
    const QString value = entry.mid(equals + 1);
    const qsizetype slash = value.indexOf(u'/');
    const int total = (slash < 0 ? value : value.mid(slash + 1)).toInt();
    const int working = (slash < 0 ? total : value.left(slash).toInt()) - 1;
    entry = name + u'=' + QString::number(working) + u'/' + QString::number(total);
}

}  // namespace

void TForm1::CreatePlayback() {
    WMP = new WindowsMediaPlayer(this);
    WMP->setObjectName(u"WMP"_s);
    MediaEngine_ = new TWmpEngine(*WMP, this);
    Player_ = new TPlayer(*this, *MediaEngine_, this);

    connect(Timer1, &TTimer::OnTimer, this, [this] { Player_->BufferingTick(); });
    connect(sListView1, &TsListView::ItemDoubleClicked, this,
            [this] { sListView1DblClick(sListView1); });
    connect(lvFavorites, &TsListView::ItemDoubleClicked, this,
            [this] { sListView1DblClick(lvFavorites); });
    // Space on the station that is current pauses or resumes it; on another it plays that one.
    for (TsListView* list : {sListView1, lvFavorites}) {
        connect(list, &TsListView::ItemSpacePressed, this, [this, list](int index) {
            const bool current = list == CurrentStationList && !CurrentStreamUrl.isEmpty() &&
                                 index == list->Selected() &&
                                 list->Item(index).Caption == CurrentStationName;
            if (current) {
                Image1Click();
            } else {
                sListView1DblClick(list);
            }
        });
    }
    connect(Image1, &TImageButton::clicked, this, &TForm1::Image1Click);
    connect(N6, &QAction::triggered, this, &TForm1::Image1Click);
    connect(N10, &QAction::triggered, this, &TForm1::N10Click);
    ConnectVolumeControls(*this);
    TitleFeatures_ = new TTitleFeatures(*this, *PopupMenu1, N13, this);
    new TSleepTimerMenu(
        *PopupMenu1, N11, *JvTrayIcon1, *Player_, [this] { return TrackBar1->minimum(); },
        [this] {
            // As the tray icon's click pauses: the play button then offers to play again.
            PausePlayback();
            Image1->SetHint(OfferPlayText);
            N6->setText(Image1->Hint());
        },
        this);
    new TRecordingMenu(*PopupMenu1, N11, this);
}

TPlayer& TForm1::Player() {
    return *Player_;
}

void TForm1::sListView1DblClick(TsListView* sender) {
    if (sender == nullptr) {
        return;
    }
    const int selected = sender->Selected();
    if (selected < 0 || selected >= sender->ItemCount()) {
        return;
    }
    if (UpdateCheckPending && SettingsF != nullptr && SettingsF->chCheckUpdates->isChecked()) {
        CheckForUpdate(false);
    }
    UpdateCheckPending = false;

    // Copied: a command may change the list (a refill) while it runs.
    const TListItem item = sender->Item(selected);
    const QString& caption = item.Caption;
    if (caption == u"Проверить обновления"_s) {
        CheckForUpdate(true);
        return;
    }
    if (caption == u"О программе"_s) {
        N4Click();
        return;
    }
    if (caption == u"Восстановить удаленные радиостанции"_s) {
        RestoreHiddenStations();
        return;
    }
    if (caption == u"Обновить список радиостанций"_s) {
        if (UpdateStationListClick() && !IsPlaying()) {
            Panel1->setToolTip(StationListNote());
        }
        return;
    }
    if (caption == u"Добавить радиостанцию"_s) {
        AddStationClick();
        return;
    }
    if (caption == u"Настройки"_s) {
        N13Click();
        return;
    }
    if (!item.IsStation()) {
        return;
    }

    CurrentStationIndex = selected;
    CurrentStationName = caption;
    CurrentStationList = sender;
    Panel1->SetStatus(u"Соединение с радиостанцией..."_s);
    ShowPlayIcon(TPlayIcon::Wait);
    // Switched off and on, so that the whole connect timeout runs from now.
    TimerAutoDelete->SetEnabled(false);
    TimerAutoDelete->SetEnabled(true);
    CurrentStationAddress = AddressToPlay(item);
    // A playlist's entries share the connect timeout, so that a dead first entry leaves time for
    // a working later one.
    Player().Engine().SetConnectTimeout(TimerAutoDelete->Interval());
    PlayStream(CurrentStationAddress);
    SetTrayHint(ProductName + u" - "_s + CurrentStationName);
}

void TForm1::Image1Click() {
    if (CurrentStreamUrl.isEmpty()) {
        ResumePlayback();
        return;
    }
    if (IsPlaying()) {
        PausePlayback();
        SetApplicationIcon(TPlayIcon::Pause);
        SetPlayButtonHint(OfferPlayText);
    } else {
        ResumePlayback();
        SetApplicationIcon(TPlayIcon::Play);
        SetPlayButtonHint(OfferPauseText);
    }
    TrayIconFromApplication();
    N6->setText(Image1->Hint());
}

void TForm1::N10Click() {
    PlayRandomStation(true);
}

void TForm1::JvTrayIcon1Click() {
    if (CurrentStreamUrl.isEmpty()) {
        Image3Click();
        return;
    }
    // By the button's hint, not by the player's state: a click while the station buffers pauses.
    if (Image1->Hint() == OfferPauseText) {
        PausePlayback();
        SetPlayButtonHint(OfferPlayText);
    } else {
        ResumePlayback();
        SetPlayButtonHint(OfferPauseText);
    }
    N6->setText(Image1->Hint());
}

void TForm1::TrayIconFromApplication() {
    const QIcon icon = QApplication::windowIcon();
    if (JvTrayIcon1->icon().cacheKey() != icon.cacheKey()) {
        JvTrayIcon1->setIcon(icon);
    }
}

void TForm1::SetStatusText(const QString& text) {
    Panel1->SetStatus(text);
}

QString TForm1::StatusText() const {
    return Panel1->Status();
}

void TForm1::SetStatusHint(const QString& hint) {
    Panel1->setToolTip(hint);
}

QString TForm1::StatusHint() const {
    return Panel1->toolTip();
}

void TForm1::ShowPlayIcon(TPlayIcon icon) {
    SetApplicationIcon(icon);
    TrayIconFromApplication();
}

void TForm1::ShowCompactPlayButton(bool playing) {
    QString hint = playing ? OfferPauseText : OfferPlayText;
    if (CompactF != nullptr) {
        CompactF->ImagePlayAndPause->SetPicture(playing ? CompactF->iPause : CompactF->iPlay);
        CompactF->ImagePlayAndPause->SetHint(hint);
        hint = CompactF->ImagePlayAndPause->Hint();
    }
    N6->setText(hint);
}

void TForm1::SetPlayButtonHint(const QString& hint) {
    Image1->SetHint(hint);
    // The button offers what its hint says: the pause picture while it offers to pause.
    Image1->SetPicture(UiPicture(hint == OfferPauseText ? u"pause"_s : u"play"_s));
}

QString TForm1::PlayButtonHint() const {
    return Image1->Hint();
}

void TForm1::SetTrayHint(const QString& hint) {
    trayHint_ = hint;
    JvTrayIcon1->setToolTip(trayTitle_.isEmpty() ? hint : hint + u'\n' + trayTitle_);
}

void TForm1::SetTrayTitle(const QString& line) {
    trayTitle_ = line;
    SetTrayHint(trayHint_);
}

void TForm1::SetApplicationTitle(const QString& title) {
    setWindowIconText(title);
#if VOLNAR_HAS_XCB
    // Qt leaves the property change in its output buffer until the next event of the window
    // comes in, which may be seconds later; task bars are to see the station when it starts.
    if (const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
        if (xcb_connection_t* connection = x11->connection()) {
            xcb_flush(connection);
        }
    }
#endif
}

void TForm1::ShowStationInfo(const QString& name, const QString& description) {
    if (InfoF != nullptr) {
        InfoF->lStationName->setText(name);
        InfoF->lStationDiscreption->setText(description);
    }
}

void TForm1::SetBufferingTimer(bool on) {
    Timer1->SetEnabled(on);
}

const TsListView& TForm1::StationList() const {
    return *sListView1;
}

void TForm1::StationAnswered() {
    TimerAutoDelete->SetEnabled(false);
}

void TForm1::StartedStationFailed() {
    // Offline, a failure says nothing about the station.
    if (!NetworkWorksFor(CurrentStationAddress)) {
        return;
    }
    const int index = StartedStationIndex(*this);
    if (index < 0) {
        return;
    }
    // For this run only: nothing is recorded, and the next start lists the station again.
    CountStationGone(*Catalogue, sListView1->Item(index).GroupID);
    sListView1->DeleteItem(index);
    Catalogue->WriteGroupHeaders();
}

void TForm1::Notify(const QString& title, const QString& text, int kind, int milliseconds) {
    ShowNotification(title, text, kind, milliseconds);
}
