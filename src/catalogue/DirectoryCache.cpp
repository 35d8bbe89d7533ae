/*
 * Reads and writes the JSON cache of the directory list. The file is one object holding the fetch
 * time, the host and a "groups" array with one array of station objects per country group, indexed
 * by group id. Writing sorts stations into their groups; reading passes each group through
 * ReadDirectoryStations, so cached stations get the same field checks as fresh replies.
 */
#include "catalogue/DirectoryCache.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <array>

#include "platform/os/TextFile.h"

using namespace Qt::StringLiterals;

namespace {

// 16 MiB; a bigger file is treated as no cache at all.
constexpr qint64 kCacheLimit = qint64{16} << 20;
constexpr int kCacheStationsPerGroup = 10'000;

}  // namespace

std::optional<TDirectoryList> ReadDirectoryCache(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kCacheLimit) {
        return std::nullopt;
    }
    // Unparsable JSON gives an empty object, which then fails the "fetched" check below.
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    TDirectoryList list;
    list.Fetched = QDateTime::fromString(root.value("fetched"_L1).toString(), Qt::ISODate);
    list.Host = root.value("host"_L1).toString();
    const QJsonValue groups = root.value("groups"_L1);
    // A wrong group count rejects the whole file rather than misplacing groups.
    if (!list.Fetched.isValid() || !groups.isArray() ||
        groups.toArray().size() != kDirectoryCountryCount) {
        return std::nullopt;
    }
    int group = 0;
    // The group id comes from the array position, not from the stored objects.
    for (const QJsonValue& stations : groups.toArray()) {
        list.Stations.append(
            ReadDirectoryStations(stations.toArray(), group++, kCacheStationsPerGroup));
    }
    return list;
}

bool WriteDirectoryCache(const QString& path, const TDirectoryList& list) {
    std::array<QJsonArray, kDirectoryCountryCount> byGroup;
    for (const TDirectoryStation& station : list.Stations) {
        // Stations with an out-of-range group are dropped without notice.
        if (station.Group >= 0 && station.Group < kDirectoryCountryCount) {
            byGroup[station.Group].append(QJsonObject{{"name"_L1, station.Name},
                                                      {"url_resolved"_L1, station.Url},
                                                      {"stationuuid"_L1, station.Uuid},
                                                      {"tags"_L1, station.Tags}});
        }
    }
    QJsonArray groups;
    for (const QJsonArray& stations : byGroup) {
        groups.append(stations);
    }
    const QJsonObject root{{"fetched"_L1, list.Fetched.toUTC().toString(Qt::ISODate)},
                           {"host"_L1, list.Host},
                           {"groups"_L1, groups}};
    return WriteFileAtomic(path, QJsonDocument(root).toJson(QJsonDocument::Compact));
}

QString DirectoryListAge(const QDateTime& fetched, const QDateTime& now) {
    // Clamped at zero for clock skew. Tracing the branches: 90 minutes gives "1 ч", 47 h 59 min
    // gives "47 ч", and 48 h gives "2 дн".
    const qint64 minutes = std::max<qint64>(0, fetched.secsTo(now) / 60);
    if (minutes < 60) {
        return u"обновлен %1 мин назад"_s.arg(minutes);
    }
    if (minutes < 48 * 60) {
        return u"обновлен %1 ч назад"_s.arg(minutes / 60);
    }
    return u"обновлен %1 дн назад"_s.arg(minutes / (24 * 60));
}
