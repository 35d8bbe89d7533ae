#include "playback/RadioWork.h"

#include <QLabel>

#include "app/Forms.h"
#include "app/MainForm.h"
#include "catalogue/StationListView.h"
#include "catalogue/StationWork.h"
#include "platform/wmp/WindowsMediaPlayer.h"
#include "playback/PipelineEngine.h"
#include "playback/PlayIndicators.h"
#include "playback/PlayerState.h"
#include "settings/Vars.h"
#include "views/InfoForm.h"

using namespace Qt::StringLiterals;

namespace {

QString ChannelText(std::uint32_t channels) {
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

void UpdateNowPlaying() {
    if (Form1 == nullptr) {
        return;
    }
    TForm1& form = *Form1;
    if (PlayerBackend == TPlayerBackend::WMP) {
        CurrentStreamUrl = form.WMP->URL();
        QString name;
        StationNameByUrl(*form.sListView1, CurrentStreamUrl, name);
        form.Panel1->setText(name + u" :: "_s +
                             QString::number(form.WMP->network.bitRate() / 1000) + u" kbps"_s);
        form.Panel1->setToolTip(form.WMP->currentMedia.name());
    } else {
        const TPipelineEngine::NowPlaying info = form.Pipeline().Info();
        CurrentStreamUrl = info.FileName;
        form.Panel1->setText(CurrentStationName + u" :: "_s + QString::number(info.Bitrate / 1000) +
                             u" kbps :: "_s + ChannelText(info.Channels));
        form.Panel1->setToolTip(info.Artist.isEmpty() ? info.Title
                                                      : info.Artist + u" - "_s + info.Title);
    }
    QString name;
    StationNameByUrl(*form.sListView1, CurrentStreamUrl, name);
    SetApplicationTitle(name + u" - "_s + ProductName);
    SetApplicationIcon(TPlayIcon::Play);
    form.Image1->SetHint(OfferPauseText);
    if (InfoF != nullptr) {
        InfoF->lStationName->setText(name);
        InfoF->lStationDiscreption->setText(form.Panel1->toolTip());
    }
}

void TForm1::Timer1Timer() {
    if (WMP->playState() != static_cast<int>(WMPPlayState::wmppsBuffering)) {
        return;
    }
    Panel1->setText(u"Буферизация..."_s + QString::number(WMP->network.bufferingProgress()) + u'%');
    SetApplicationIcon(TPlayIcon::Wait);
    TrayIconFromApplication();
}

void TForm1::WMPBuffering() {
    // The station has answered.
    TimerAutoDelete->SetEnabled(false);
}

void TForm1::WMPPlayStateChange() {
    if (WMP->playState() == static_cast<int>(WMPPlayState::wmppsPlaying)) {
        UpdateNowPlaying();
        TimerAutoDelete->SetEnabled(false);
    }
    if (WMP->playState() == static_cast<int>(WMPPlayState::wmppsWaiting)) {
        Panel1->setText(u"Подождите..."_s);
    }
}

void TForm1::WMPDisconnect() {
    Panel1->setText(u"Остановлено"_s);
}

void TForm1::WMPError() {
    if (WMP->playState() != static_cast<int>(WMPPlayState::wmppsUndefined)) {
        return;
    }
    // Only the failure of the address the double-click started takes its station out; a random
    // or command-line start that fails is not that station's fault.
    if (CurrentStationAddress.isEmpty() || WMP->URL() != CurrentStationAddress) {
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

void TForm1::WMPStatusChange() {}

void TForm1::WMPWarning() {}
