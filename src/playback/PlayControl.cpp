// The main window's part of the play path: the media player control it owns, the double-click on
// a list item with the dispatch of the command items, the play/pause button, the tray icon's
// click and the random-station command.
#include <QSystemTrayIcon>

#include "app/Forms.h"
#include "app/MainForm.h"
#include "catalogue/RestoreHiddenStations.h"
#include "catalogue/StationListUpdate.h"
#include "catalogue/StationListView.h"
#include "platform/wmp/WindowsMediaPlayer.h"
#include "playback/PipelineEngine.h"
#include "playback/PlayIndicators.h"
#include "playback/PlayerState.h"
#include "playback/RadioWork.h"
#include "playback/Volume.h"
#include "settings/SettingsForm.h"
#include "settings/UpdateState.h"
#include "settings/Vars.h"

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

}  // namespace

void TForm1::CreatePlayback() {
    WMP = new WindowsMediaPlayer(this);
    WMP->setObjectName(u"WMP"_s);
    connect(WMP, &WindowsMediaPlayer::PlayStateChange, this, &TForm1::WMPPlayStateChange);
    connect(WMP, &WindowsMediaPlayer::Buffering, this, &TForm1::WMPBuffering);
    connect(WMP, &WindowsMediaPlayer::Disconnect, this, &TForm1::WMPDisconnect);
    connect(WMP, &WindowsMediaPlayer::Error, this, &TForm1::WMPError);
    connect(WMP, &WindowsMediaPlayer::StatusChange, this, &TForm1::WMPStatusChange);
    connect(WMP, &WindowsMediaPlayer::Warning, this, &TForm1::WMPWarning);

    connect(Timer1, &TTimer::OnTimer, this, &TForm1::Timer1Timer);
    connect(sListView1, &TsListView::ItemDoubleClicked, this,
            [this] { sListView1DblClick(sListView1); });
    connect(lvFavorites, &TsListView::ItemDoubleClicked, this,
            [this] { sListView1DblClick(lvFavorites); });
    connect(Image1, &TImageButton::clicked, this, &TForm1::Image1Click);
    connect(N6, &QAction::triggered, this, &TForm1::Image1Click);
    connect(N10, &QAction::triggered, this, &TForm1::N10Click);
    connect(JvTrayIcon1, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger) {
                    JvTrayIcon1Click();
                }
            });

    ConnectVolumeControls(*this);
}

TPipelineEngine& TForm1::Pipeline() {
    if (!PipelineEngine_) {
        PipelineEngine_ = std::make_unique<TPipelineEngine>();
    }
    return *PipelineEngine_;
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
        // The quiet update check of the first start plugs in here: CheckForUpdate(false).
    }
    UpdateCheckPending = false;

    // Copied: a command may change the list (a refill) while it runs.
    const TListItem item = sender->Item(selected);
    const QString& caption = item.Caption;
    if (caption == u"Проверить обновления"_s) {
        // The manual update check plugs in here: CheckForUpdate(true).
        return;
    }
    if (caption == u"О программе"_s) {
        // The About box plugs in here: N4Click().
        return;
    }
    if (caption == u"Восстановить удаленные радиостанции"_s) {
        RestoreHiddenStations();
        return;
    }
    if (caption == u"Обновить список радиостанций"_s) {
        UpdateStationListClick();
        return;
    }
    if (caption == u"Добавить радиостанцию"_s) {
        // The add-a-station link plugs in here: AddStationClick().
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
    Panel1->setText(u"Соединение с радиостанцией..."_s);
    SetApplicationIcon(TPlayIcon::Wait);
    TrayIconFromApplication();
    if (PlayerBackend == TPlayerBackend::WMP) {
        // Switched off and on, so that the whole connect timeout runs from now.
        TimerAutoDelete->SetEnabled(false);
        TimerAutoDelete->SetEnabled(true);
    }
    CurrentStationAddress = AddressToPlay(item);
    PlayStream(CurrentStationAddress);
    TrayIconFromApplication();
    JvTrayIcon1->setToolTip(ProductName + u" - "_s + CurrentStationName);
}

void TForm1::Image1Click() {
    if (CurrentStreamUrl.isEmpty()) {
        ResumePlayback();
        return;
    }
    if (IsPlaying()) {
        PausePlayback();
        SetApplicationIcon(TPlayIcon::Pause);
        Image1->SetHint(OfferPlayText);
    } else {
        ResumePlayback();
        SetApplicationIcon(TPlayIcon::Play);
        Image1->SetHint(OfferPauseText);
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
        Image1->SetHint(OfferPlayText);
    } else {
        ResumePlayback();
        Image1->SetHint(OfferPauseText);
    }
    N6->setText(Image1->Hint());
}
