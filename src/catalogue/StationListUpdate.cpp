#include "catalogue/StationListUpdate.h"

#include "app/ErrorReport.h"
#include "app/Forms.h"
#include "catalogue/CatalogueView.h"
#include "catalogue/StationWork.h"
#include "platform/net/Download.h"
#include "platform/os/ProgramFolder.h"
#include "settings/Notifications.h"
#include "settings/SettingsForm.h"
#include "settings/Vars.h"

using namespace Qt::StringLiterals;

namespace {

const QString kStationListPath = u"/files/updates/VolnarStations.dat"_s;
const QString kStationListFile = u"Stations.dat"_s;

// "http://host:port/" and "http://host:port" name the same server.
QString WithoutTrailingSlashes(QString host) {
    while (host.endsWith(u'/')) {
        host.chop(1);
    }
    return host;
}

}  // namespace

QString StationListUrl() {
    if (SettingsF == nullptr) {
        return {};
    }
    const QString host = WithoutTrailingSlashes(SettingsF->UpdateHost.trimmed());
    return host.isEmpty() ? QString() : host + kStationListPath;
}

bool DownloadStationList(const QString& url, bool notify) {
    const bool ok = !url.isEmpty() && DownloadToFile(url, ProgramFile(kStationListFile));
    if (notify && ok) {
        ShowNotification(ProductName, u"Список радиостанций обновлен"_s,
                         static_cast<int>(NotifyKind::None), 2000);
    }
    return ok;
}

bool UpdateStationListClick() {
    if (!DownloadStationList(StationListUrl(), true)) {
        ShowNotification(ProductName, u"Не удалось загрузить список станций"_s,
                         static_cast<int>(NotifyKind::Warning), 3000);
        return false;
    }
    if (ActiveCatalogueView == nullptr) {
        return false;
    }
    try {
        ActiveCatalogueView->StationCatalogue().LoadStationList(
            ProgramFile(kStationListFile),
            SettingsF == nullptr || SettingsF->chGroupStations->isChecked());
    } catch (const StationListError& error) {
        ShowErrorReport(QString::fromUtf8(error.what()));
        return false;
    }
    return true;
}
