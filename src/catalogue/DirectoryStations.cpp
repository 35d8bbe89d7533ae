/*
 * Turns directory replies, which are JSON arrays of station objects, into TDirectoryStation values
 * fit for the station line format. ParseDirectoryStations checks that the reply is a JSON array
 * and hands it to ReadDirectoryStations, which the cache reader also uses. Each object is cleaned
 * and checked in turn (name, address, id, last check result) and skipped on any failure. Its
 * picture comes from the first of its tags found in a fixed table. Country codes are looked up by
 * group id in a table whose positions must match the country groups.
 */
#include "catalogue/DirectoryStations.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QLatin1StringView>
#include <QUrl>
#include <algorithm>
#include <array>

#include "catalogue/StationFile.h"

using namespace Qt::StringLiterals;

namespace {

// Position = group id; in step with the country groups of BuiltinCatalogue.cpp.
constexpr std::array<QStringView, kDirectoryCountryCount> kCountryCodes = {
    u"RU", u"UA", u"BY", u"US", u"GB", u"FR", u"NL", u"IT", u"CH", u"BR",
    u"CZ", u"CA", u"KZ", u"BE", u"HU", u"DE", u"UY", u"PL", u"ES", u"JP",
};

struct TagPicture {
    QLatin1StringView tag;  // lower case, without spaces and hyphens
    int image;              // index into StationImages() (resources/tools/make_pictures.py)
};

// clang-format off
constexpr std::array kTagPictures = {
    TagPicture{"hiphop"_L1, 1},       TagPicture{"rap"_L1, 1},
    TagPicture{"rock"_L1, 2},         TagPicture{"classicrock"_L1, 2},  TagPicture{"alternative"_L1, 2},
    TagPicture{"jazz"_L1, 3},         TagPicture{"smoothjazz"_L1, 3},
    TagPicture{"classical"_L1, 4},    TagPicture{"classic"_L1, 4},
    TagPicture{"news"_L1, 5},         TagPicture{"talk"_L1, 6},         TagPicture{"talkradio"_L1, 6},
    TagPicture{"dance"_L1, 7},        TagPicture{"disco"_L1, 7},
    TagPicture{"electronic"_L1, 8},   TagPicture{"techno"_L1, 8},       TagPicture{"house"_L1, 8},
    TagPicture{"trance"_L1, 8},       TagPicture{"edm"_L1, 8},
    TagPicture{"oldies"_L1, 9},       TagPicture{"retro"_L1, 9},        TagPicture{"80s"_L1, 9},
    TagPicture{"70s"_L1, 9},          TagPicture{"60s"_L1, 9},
    TagPicture{"chillout"_L1, 10},    TagPicture{"chill"_L1, 10},       TagPicture{"lounge"_L1, 11},
    TagPicture{"ambient"_L1, 12},     TagPicture{"chanson"_L1, 13},
    TagPicture{"eclectic"_L1, 15},    TagPicture{"variety"_L1, 15},
    TagPicture{"kids"_L1, 16},        TagPicture{"children"_L1, 16},    TagPicture{"country"_L1, 17},
    TagPicture{"religious"_L1, 19},   TagPicture{"christian"_L1, 19},   TagPicture{"religion"_L1, 19},
    TagPicture{"comedy"_L1, 20},      TagPicture{"humor"_L1, 20},
    TagPicture{"sport"_L1, 21},       TagPicture{"sports"_L1, 21},      TagPicture{"football"_L1, 21},
    TagPicture{"metal"_L1, 22},       TagPicture{"heavymetal"_L1, 22},
    TagPicture{"world"_L1, 23},       TagPicture{"worldmusic"_L1, 23},  TagPicture{"folk"_L1, 23},
    TagPicture{"instrumental"_L1, 24},TagPicture{"blues"_L1, 25},
    TagPicture{"opera"_L1, 27},       TagPicture{"relax"_L1, 30},       TagPicture{"relaxation"_L1, 30},
    TagPicture{"hits"_L1, 31},        TagPicture{"top40"_L1, 31},       TagPicture{"charts"_L1, 31},
    TagPicture{"easylistening"_L1, 34},
    TagPicture{"lovesongs"_L1, 36},   TagPicture{"love"_L1, 36},
};
// clang-format on

constexpr int kAddressLength = 2048;
// Tags longer than this are cut before the picture lookup.
constexpr int kTagsLength = 256;
constexpr int kUuidLength = 64;

// The id goes into the click report's path: hex digits and hyphens only.
bool UsableUuid(const QString& uuid) {
    // Accepts 1 to 64 characters, each a hex digit in either case or a hyphen.
    return !uuid.isEmpty() && uuid.size() <= kUuidLength &&
           std::all_of(uuid.begin(), uuid.end(), [](QChar c) {
               return c == u'-' || (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') ||
                      (c >= u'A' && c <= u'F');
           });
}

// A missing or non-string field yields an empty string, which fails the checks that follow.
QString Text(const QJsonObject& station, QLatin1StringView key) {
    const QJsonValue value = station.value(key);
    return value.isString() ? value.toString().trimmed() : QString();
}

// An address the players can open and the line format can carry.
bool UsableAddress(const QString& address) {
    // The address is rejected if it holds the line format's separator, since it could not be read
    // back from a saved line.
    if (address.isEmpty() || address.size() > kAddressLength ||
        address.contains(StationFieldSeparator)) {
        return false;
    }
    // Any whitespace, even a single space inside the address, rejects it.
    if (std::any_of(address.begin(), address.end(),
                    [](QChar c) { return c.category() == QChar::Other_Control || c.isSpace(); })) {
        return false;
    }
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

// The directory marks a station whose last check failed with lastcheckok 0; hidebroken asks it to
// leave them out, and this keeps them out should a mirror not.
bool LastCheckFailed(const QJsonObject& station) {
    const QJsonValue value = station.value("lastcheckok"_L1);
    // A missing or non-number field counts as a passed check.
    return value.isDouble() && value.toInt(1) == 0;
}

}  // namespace

QStringView DirectoryCountryCode(int group) {
    // A group outside 0..kDirectoryCountryCount-1 gives an empty view.
    return group >= 0 && group < kDirectoryCountryCount ? kCountryCodes[group] : QStringView();
}

QString CleanDirectoryName(const QString& name) {
    QString cleaned;
    cleaned.reserve(name.size());
    for (const QChar c : name) {
        // "=" and "¦" would break the saved "Name=Address¦…" line, so they become "-" and "|".
        // Control and space characters become spaces, which simplified() then collapses.
        if (c == u'=') {
            cleaned += u'-';
        } else if (c == StationFieldSeparator) {
            cleaned += u'|';
        } else if (c.category() == QChar::Other_Control || c.isSpace()) {
            cleaned += u' ';
        } else {
            cleaned += c;
        }
    }
    cleaned = cleaned.simplified();
    if (cleaned.size() > kDirectoryNameLength) {
        qsizetype cut = kDirectoryNameLength;
        // When the cut would fall between the two halves of a surrogate pair, the cut moves one
        // back to keep the pair whole.
        if (cleaned.at(cut - 1).isHighSurrogate()) {
            --cut;  // never half a character
        }
        cleaned.truncate(cut);
        cleaned = cleaned.trimmed();
    }
    return cleaned;
}

int DirectoryPictureByTags(QStringView tags) {
    for (QStringView tag : tags.tokenize(u',')) {
        // Normalises each tag, so "Hip-Hop" becomes "hiphop" (picture 1) and "Classic Rock"
        // becomes "classicrock" (picture 2).
        QString key = tag.trimmed().toString().toLower();
        key.remove(u' ');
        key.remove(u'-');
        const auto it = std::find_if(kTagPictures.begin(), kTagPictures.end(),
                                     [&](const TagPicture& row) { return row.tag == key; });
        // The station's tag order decides the match, not the table's order: with "pop,jazz", "pop"
        // is not in the table, so jazz gives 3.
        if (it != kTagPictures.end()) {
            return it->image;
        }
    }
    // No matching tag gives picture 0, the plain station picture.
    return 0;
}

// error must point to a string; it is written only when std::nullopt is returned.
std::optional<QList<TDirectoryStation>> ParseDirectoryStations(const QByteArray& reply, int group,
                                                               int limit, QString* error) {
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(reply, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *error =
            u"invalid JSON at offset %1: %2"_s.arg(parseError.offset).arg(parseError.errorString());
        return std::nullopt;
    }
    if (!document.isArray()) {
        *error = u"the reply is not a list of stations"_s;
        return std::nullopt;
    }
    // Entries that are not usable stations are skipped here rather than failing the reply.
    return ReadDirectoryStations(document.array(), group, limit);
}

QList<TDirectoryStation> ReadDirectoryStations(const QJsonArray& array, int group, int limit) {
    QList<TDirectoryStation> stations;
    stations.reserve(std::min<qsizetype>(array.size(), limit));
    for (const QJsonValue& value : array) {
        // limit counts accepted stations, not array entries; a limit of 0 returns an empty list.
        if (stations.size() >= limit) {
            break;
        }
        if (!value.isObject()) {
            continue;
        }
        const QJsonObject station = value.toObject();
        TDirectoryStation made;
        made.Name = CleanDirectoryName(station.value("name"_L1).toString());
        made.Url = Text(station, "url_resolved"_L1);
        made.Uuid = Text(station, "stationuuid"_L1);
        // The name is checked after cleaning, so a name made only of spaces or control characters
        // is dropped.
        if (made.Name.isEmpty() || !UsableUuid(made.Uuid) || !UsableAddress(made.Url) ||
            LastCheckFailed(station)) {
            continue;
        }
        made.Group = group;
        // Tags are cut to 256 characters before the lookup, so a tag past the cut is not used for
        // the picture.
        made.Tags = Text(station, "tags"_L1).left(kTagsLength);
        made.Image = DirectoryPictureByTags(made.Tags);
        stations.push_back(std::move(made));
    }
    return stations;
}
