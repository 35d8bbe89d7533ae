// The automatic removal of a station that does not answer within the connect timeout.
#include <optional>

#include "app/ErrorReport.h"
#include "app/MainForm.h"
#include "app/StatusPanel.h"
#include "catalogue/HiddenStations.h"
#include "catalogue/StationListView.h"
#include "catalogue/StationWork.h"
#include "platform/net/NetworkReach.h"
#include "playback/Player.h"
#include "playback/PlayerState.h"
#include "settings/Notifications.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Switches the timeout off when the handler is left, also by an exception: a timer left running
// would report the same station again at every interval.
class TDisableOnExit {
public:
    explicit TDisableOnExit(TTimer& timer) : timer_(timer) {}
    ~TDisableOnExit() { timer_.SetEnabled(false); }
    TDisableOnExit(const TDisableOnExit&) = delete;
    TDisableOnExit& operator=(const TDisableOnExit&) = delete;

private:
    TTimer& timer_;
};

}  // namespace

const QString kOfflineStatus = u"Нет подключения к сети"_s;

// A notification shown as a modal box keeps the event loop running, so the timer may fire again
// for the same station before this run has hidden it. Every step goes by the station's name, so
// the station is still counted down, recorded and removed once.
void TForm1::TimerAutoDeleteTimer() {
    const TDisableOnExit disable(*TimerAutoDelete);
    Player().StopPlayback();
    const QString name = CurrentStationName;
    if (!NetworkWorksFor(CurrentStationAddress)) {
        // Offline, every station would go: the listener hears why and keeps them all.
        Panel1->SetStatus(kOfflineStatus);
        ShowNotification(kOfflineStatus,
                         u"Радиостанция \""_s + name +
                             u"\" не отвечает: компьютер не подключен к сети. Радиостанция "
                             u"оставлена в списке."_s,
                         static_cast<int>(NotifyKind::Warning), 5000);
        return;
    }
    const QString hidden = u"Радиостанция \""_s + name + u"\" скрыта"_s;
    Panel1->SetStatus(hidden);
    ShowNotification(hidden,
                     u"Не удалось подключиться к радиостанции \""_s + name +
                         u"\", она была удалена из списка."_s,
                     static_cast<int>(NotifyKind::None), 5000);

    // The station leaves the list even when it cannot be recorded; the user hears why after.
    std::optional<QString> recordError;
    try {
        HideStation(*Catalogue, name);
    } catch (const HiddenStationsError& error) {
        recordError = QString::fromStdString(error.what());
    }

    // Its own item when it was started from the station list; its entry there when it came from
    // the favourites or the search results, which keep theirs.
    for (int i = 0; i < sListView1->ItemCount(); ++i) {
        const TListItem& item = sListView1->Item(i);
        if (item.IsStation() && item.Caption == name) {
            sListView1->DeleteItem(i);
            break;
        }
    }
    Catalogue->WriteGroupHeaders();
    TimerAutoDelete->SetEnabled(false);

    if (recordError)
        ShowErrorReport(*recordError);
}
