// The stations of the open station directory (Radio Browser, JSON API) as the station list holds
// them: reading one country's search reply, cleaning names and addresses for the station line
// format, and choosing a picture by the station's tags. No network here; pure functions.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

class QJsonArray;

struct TDirectoryStation {
    QString Name;  // cleaned: at most kDirectoryNameLength characters, no "=", "¦" or controls
    QString Url;   // the directory's resolved stream address, http or https
    QString Uuid;  // the directory's id of the station (hex digits and "-"), for the click report
    QString Tags;  // the directory's comma-separated tags, which chose Image
    int Group = 0;
    int Image = 0;
};

inline constexpr int kDirectoryNameLength = 40;
inline constexpr qint64 kDirectoryReplyLimit = qint64{8} << 20;

// The directory's country code (ISO 3166-1 alpha-2) of each country group, position = group id.
QStringView DirectoryCountryCode(int group);
inline constexpr int kDirectoryCountryCount = 20;

// Reads a reply of /json/stations/search: a JSON array of station objects. Unknown fields are
// ignored; a station without a name, stream address or id, with an address that is not http or
// https or does not fit the line format, or whose last check failed, is left out. At most limit
// stations are kept. std::nullopt, with the reason in error, when the reply is not JSON or not an
// array.
std::optional<QList<TDirectoryStation>> ParseDirectoryStations(const QByteArray& reply, int group,
                                                               int limit, QString* error);
// The same for an array already read.
QList<TDirectoryStation> ReadDirectoryStations(const QJsonArray& array, int group, int limit);

// A name fit for the line format: whitespace runs and control characters become one space, "="
// becomes "-", "¦" becomes "|", cut to kDirectoryNameLength characters. Empty when nothing is left.
QString CleanDirectoryName(const QString& name);

// The station picture for the directory's comma-separated tags: the first tag found in the genre
// table decides; the generic picture (0) otherwise.
int DirectoryPictureByTags(QStringView tags);
