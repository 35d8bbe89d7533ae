/*
 * Refreshes the station catalogue from one of two sources and loads the result into the active
 * catalogue view. When an update server is set, DownloadStationList fetches a ready
 * "Stations.dat", which is checked whole before it replaces the kept file. Otherwise
 * UpdateStationListFromDirectory takes the directory's stations, from the network or from the
 * cached "Directory.json", and writes them out with FormatStationLine. Both paths end in
 * LoadDownloadedList. The file-level shownDirectoryList and the station ids handed to
 * SetDirectoryStationIds record whether the shown list came from the directory.
 * ForgetStationListSource clears both, and StationListNote reads them.
 */
#include "catalogue/StationListUpdate.h"

#include <QDateTime>
#include <QHash>
#include <QStringList>
#include <chrono>
#include <optional>

#include "app/ErrorReport.h"
#include "app/Forms.h"
#include "catalogue/CatalogueView.h"
#include "catalogue/DirectoryCache.h"
#include "catalogue/DirectoryClicks.h"
#include "catalogue/DirectoryClient.h"
#include "catalogue/StationFile.h"
#include "catalogue/StationWork.h"
#include "platform/net/Download.h"
#include "platform/net/LiveWait.h"
#include "platform/os/ProgramFolder.h"
#include "platform/os/TextFile.h"
#include "settings/Notifications.h"
#include "settings/SettingsForm.h"
#include "settings/Vars.h"

using namespace Qt::StringLiterals;

namespace {

const QString kStationListPath = u"/files/updates/VolnarStations.dat"_s;
const QString kStationListFile = u"Stations.dat"_s;
const QString kDirectoryCacheFile = u"Directory.json"_s;
// However fast or slow the server, a download of the list ends within this.
constexpr std::chrono::milliseconds kTransferDeadline{15'000};
// 24 * 60 * 60 = 86,400 seconds, one day.
constexpr qint64 kDirectoryAskInterval = 24 * 60 * 60;  // seconds between start-up requests

// The fetch time of the directory's list now shown; invalid for any other list. UI thread only.
QDateTime shownDirectoryList;

// "http://host:port/" and "http://host:port" name the same server.
QString WithoutTrailingSlashes(QString host) {
    while (host.endsWith(u'/')) {
        host.chop(1);
    }
    return host;
}

QString DirectoryHost() {
    // Without a settings form there is no host, and callers read an empty host as "no directory".
    return SettingsF == nullptr ? QString()
                                : WithoutTrailingSlashes(SettingsF->DirectoryHost.trimmed());
}

void ShowUpdated() {
    ShowNotification(ProductName, u"Список радиостанций обновлен"_s,
                     static_cast<int>(NotifyKind::None), 2000);
}

void ShowFailed() {
    ShowNotification(ProductName, u"Не удалось загрузить список станций"_s,
                     static_cast<int>(NotifyKind::Warning), 3000);
}

// Loads "Stations.dat" into the station list; a file that does not load goes to the error report.
bool LoadDownloadedList() {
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

// The kept list of host, when there is one with stations.
std::optional<TDirectoryList> KeptList(const QString& host) {
    std::optional<TDirectoryList> kept = ReadDirectoryCache(ProgramFile(kDirectoryCacheFile));
    // A cache written for another host, or holding no stations, is treated as absent.
    if (!kept || kept->Host != host || kept->Stations.isEmpty()) {
        return std::nullopt;
    }
    return kept;
}

bool Recent(const TDirectoryList& list, const QDateTime& now) {
    // secsTo is negative when the fetch time lies after now, for example after the clock was set
    // back. Such a list is not recent, so the start-up asks again.
    const qint64 age = list.Fetched.secsTo(now);
    return age >= 0 && age < kDirectoryAskInterval;
}

// Writes the stations into "Stations.dat"; address -> station id of those written in ids.
bool WriteStationFile(const QList<TDirectoryStation>& stations, QHash<QString, QString>& ids) {
    QStringList lines;
    lines.reserve(stations.size());
    for (const TDirectoryStation& station : stations) {
        // A station whose name or address cannot be written in the line format is skipped, and its
        // id is not recorded. Only stations that can be written reach the file and the click ids.
        const std::optional<QString> line =
            FormatStationLine(TListItem{station.Name, {station.Url}, station.Group, station.Image});
        if (line) {
            lines << *line;
            ids.insert(station.Url, station.Uuid);
        }
    }
    // Fails when no station could be written, leaving the kept file untouched, or when writing the
    // file fails.
    return !lines.isEmpty() && WriteTextLines(ProgramFile(kStationListFile), lines);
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
    if (url.isEmpty() || ActiveCatalogueView == nullptr) {
        return false;
    }
    // The downloaded file is checked against the catalogue's current country group count, the same
    // limit a load would apply.
    const int groupCount = ActiveCatalogueView->StationCatalogue().CountryGroupCount();
    QString problem;  // written by the worker, read after it has ended
    TransferOptions options;
    options.totalTimeout = kTransferDeadline;
    // The body is read whole as the list will be before it may replace the kept file.
    options.check = [groupCount, &problem](const QString& tempPath) {
        try {
            ReadStationListFile(tempPath, kStationListFile, groupCount);
        } catch (const StationListError& error) {
            problem = QString::fromUtf8(error.what());
        }
        return problem;
    };
    TransferResult result;
    RunKeepingWindowLive(
        [&] { result = DownloadToFile(url, ProgramFile(kStationListFile), options); });
    // A rejected body is reported with the reader's message, but not when the user cancelled the
    // transfers.
    if (!problem.isEmpty() && !TransfersCancelled()) {
        ShowErrorReport(problem);
    }
    // Failure is not announced here; UpdateStationListClick shows its own notification.
    if (notify && result.ok) {
        ShowUpdated();
    }
    return result.ok;
}

bool UpdateStationListClick() {
    if (StationListFromDirectory()) {
        return UpdateStationListFromDirectory(false);
    }
    // A failed download leaves "Stations.dat" as it was, so there is nothing to load.
    if (!DownloadStationList(StationListUrl(), true)) {
        ShowFailed();
        return false;
    }
    // A load failure has already gone to the error report inside LoadDownloadedList.
    if (!LoadDownloadedList()) {
        return false;
    }
    // The list now comes from the update server, so any directory note and click ids from an
    // earlier directory list are dropped.
    ForgetStationListSource();
    return true;
}

bool StationListFromDirectory() {
    return StationListUrl().isEmpty() && !DirectoryHost().isEmpty();
}

bool UpdateStationListFromDirectory(bool startup) {
    const QString host = DirectoryHost();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    std::optional<TDirectoryList> list;
    if (startup) {
        // At start-up a cache younger than a day is used without asking the network. For example,
        // a cache fetched 23 hours ago is kept, and one fetched 25 hours ago is reset so that the
        // directory is asked.
        list = KeptList(host);
        if (list && !Recent(*list, now)) {
            list.reset();
        }
    }
    bool fresh = false;
    if (!list && !host.isEmpty()) {
        // SettingsF is non-null here: DirectoryHost returns an empty host without a settings form,
        // and an empty host skips this branch.
        TDirectoryAnswer answer = FetchDirectoryStations(host, SettingsF->DirectoryPerCountry);
        if (answer.Ok && !answer.Stations.isEmpty()) {
            list = TDirectoryList{now, host, std::move(answer.Stations)};
            fresh = true;
            // Not kept only means that the next start asks again.
            WriteDirectoryCache(ProgramFile(kDirectoryCacheFile), *list);
        } else if (startup) {
            // At start-up a failed or empty answer falls back to the kept list without the age
            // test, so even a week-old list is shown.
            list = KeptList(host);
        }
    }
    QHash<QString, QString> ids;
    if (!list || !WriteStationFile(list->Stations, ids)) {
        // Only the command reports failure; start-up failures stay silent.
        if (!startup) {
            ShowFailed();
        }
        return false;
    }
    // "Обновлен" is shown only for a new answer from the network, not for a list taken from the
    // cache. It is shown before the load is tried.
    if (fresh) {
        ShowUpdated();
    }
    if (!LoadDownloadedList()) {
        return false;
    }
    // The list's fetch time, not the time of loading, feeds StationListNote, so a cached list
    // shows its real age.
    shownDirectoryList = list->Fetched;
    SetDirectoryStationIds(host, std::move(ids));
    return true;
}

void ForgetStationListSource() {
    shownDirectoryList = {};
    SetDirectoryStationIds({}, {});
}

QString StationListNote() {
    if (!shownDirectoryList.isValid()) {
        return {};
    }
    return u"Список радиостанций из каталога Radio Browser: "_s +
           DirectoryListAge(shownDirectoryList, QDateTime::currentDateTimeUtc());
}
