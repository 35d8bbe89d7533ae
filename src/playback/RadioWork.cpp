#include "playback/RadioWork.h"

#include <QRandomGenerator>
#include <vector>

#include "app/Forms.h"
#include "app/MainForm.h"
#include "catalogue/StationListView.h"
#include "platform/wmp/WindowsMediaPlayer.h"
#include "playback/PipelineEngine.h"
#include "playback/PlayIndicators.h"
#include "playback/PlayerState.h"
#include "settings/Notifications.h"
#include "settings/Vars.h"

using namespace Qt::StringLiterals;

namespace {

void ShowNowPlaying(const QString& caption) {
    ShowNotification(ProductName, u"Сейчас играет: "_s + caption,
                     static_cast<int>(NotifyKind::Information), 5000);
}

void SetTrayHint(const QString& caption) {
    Form1->JvTrayIcon1->setToolTip(ProductName + u" - "_s + caption);
}

void ShowPlaying() {
    Form1->Timer1->SetEnabled(true);
    SetApplicationIcon(TPlayIcon::Play);
    TrayIconFromApplication();
    SetCompactPlayButton(true);
}

}  // namespace

void PlayStream(const QString& address) {
    if (Form1 == nullptr) {
        return;
    }
    if (PlayerBackend == TPlayerBackend::WMP) {
        Form1->WMP->setURL(address);
    } else {
        StopPlayback();
        Form1->Pipeline().Play(address);
    }
    ShowPlaying();
}

void StopPlayback() {
    if (Form1 == nullptr) {
        return;
    }
    if (PlayerBackend == TPlayerBackend::WMP) {
        Form1->WMP->controls.stop();
    } else {
        Form1->Pipeline().Stop();
    }
    SetApplicationTitle(ProductName);
    Form1->Timer1->SetEnabled(false);
    SetApplicationIcon(TPlayIcon::Idle);
    TrayIconFromApplication();
    SetCompactPlayButton(false);
}

void PausePlayback() {
    if (Form1 == nullptr) {
        return;
    }
    if (PlayerBackend == TPlayerBackend::WMP) {
        Form1->WMP->controls.pause();
    } else {
        Form1->Pipeline().Pause();
    }
    Form1->Timer1->SetEnabled(false);
    SetApplicationIcon(TPlayIcon::Pause);
    TrayIconFromApplication();
    SetCompactPlayButton(false);
}

void ResumePlayback() {
    if (Form1 == nullptr) {
        return;
    }
    if (PlayerBackend == TPlayerBackend::WMP) {
        WindowsMediaPlayer& wmp = *Form1->WMP;
        if (!wmp.URL().isEmpty()) {
            wmp.controls.play();
        } else if (const TsListView& list = *Form1->sListView1;
                   list.ItemCount() > 0 && list.Item(0).IsStation()) {
            // Nothing has been loaded yet: the first station of the list plays. A command item
            // in first place has no address to play.
            const TListItem& first = list.Item(0);
            wmp.setURL(first.SubItems.front());
            ShowNowPlaying(first.Caption);
            SetTrayHint(first.Caption);
        }
    } else {
        Form1->Pipeline().Resume();
    }
    ShowPlaying();
}

void PlayRandomStation(bool notify) {
    if (Form1 == nullptr) {
        return;
    }
    // Drawing among the stations that have an address is the same uniform draw as drawing among
    // all of them and drawing again on an empty one, and it ends even when none has one.
    const TsListView& list = *Form1->sListView1;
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
        ShowNowPlaying(item.Caption);
    }
    if (Form1 == nullptr) {
        return;
    }
    SetTrayHint(item.Caption);
    if (IsPlaying()) {
        UpdateNowPlaying();
    }
}

bool IsPlaying() {
    if (Form1 == nullptr) {
        return false;
    }
    if (PlayerBackend == TPlayerBackend::WMP) {
        return Form1->WMP->playState() == static_cast<int>(WMPPlayState::wmppsPlaying);
    }
    return Form1->Pipeline().IsPlaying();
}
