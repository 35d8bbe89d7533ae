/*
 * Holds, on the UI thread, the directory host and the address-to-id map of the list now shown.
 * ReportDirectoryClick uses them to fire the directory's click request on a pool thread when the
 * setting is on and the address is known.
 */
#include "catalogue/DirectoryClicks.h"

#include <QThreadPool>

#include "app/Forms.h"
#include "platform/net/Download.h"
#include "settings/SettingsForm.h"

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kClickReplyLimit = qint64{64} << 10;

// UI thread only.
QString directoryHost;
QHash<QString, QString> stationIds;

}  // namespace

void SetDirectoryStationIds(const QString& host, QHash<QString, QString> ids) {
    directoryHost = host;
    stationIds = std::move(ids);
}

bool ReportDirectoryClick(const QString& address) {
    if (SettingsF == nullptr || !SettingsF->DirectoryClicks || directoryHost.isEmpty()) {
        return false;
    }
    const auto id = stationIds.constFind(address);
    if (id == stationIds.constEnd()) {
        return false;
    }
    // Host "h" and id "x" give "h/json/url/x"; the lambda captures url by value because the task
    // outlives this call.
    const QString url = directoryHost + u"/json/url/"_s + *id;
    QThreadPool::globalInstance()->start([url] { HttpGet(url, {kClickReplyLimit, {}}); });
    return true;
}
