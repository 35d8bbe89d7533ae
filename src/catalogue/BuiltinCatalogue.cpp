/*
 * Turns the station catalogue text shipped as a Qt resource into station items and country group
 * headers. Two fixed tables do the lookups: one maps a country's English name to its group id,
 * which is its position in the table, along with a header and a title picture; the other maps a
 * genre to a picture index. ParseCatalogueTsv checks the header line, splits each later line into
 * six tab-separated columns, checks the name and addresses, then looks up the group and picture.
 * Any fault throws BuiltinCatalogueError naming the line. CountryGroups and BuiltinStations build
 * their vectors once in function-local statics; if that first build throws, the next call tries it
 * again.
 */
#include "catalogue/BuiltinCatalogue.h"

#include <QFile>
#include <QLatin1StringView>
#include <QStringList>
#include <algorithm>
#include <array>
#include <iterator>
#include <string>

using namespace Qt::StringLiterals;

namespace {

// The english field is compared exactly, case and spaces included, with the file's country column.
struct CountryRow {
    QStringView header;
    int titleImage;
    QLatin1StringView english;  // the name the catalogue file uses
};

// Position = group id. The flags sit at fixed places in the group picture list.
constexpr std::array<CountryRow, 20> kCountries = {{
    {u"Россия", 1, "Russia"_L1},
    {u"Украина", 2, "Ukraine"_L1},
    {u"Беларусь", 6, "Belarus"_L1},
    {u"США", 8, "USA"_L1},
    {u"Великобритания", 9, "United Kingdom"_L1},
    {u"Франция", 3, "France"_L1},
    {u"Нидерланды", 7, "Netherlands"_L1},
    {u"Италия", 11, "Italy"_L1},
    {u"Швейцария", 10, "Switzerland"_L1},
    {u"Бразилия", 12, "Brazil"_L1},
    {u"Чехия", 14, "Czech Republic"_L1},
    {u"Канада", 13, "Canada"_L1},
    {u"Казахстан", 15, "Kazakhstan"_L1},
    {u"Бельгия", 16, "Belgium"_L1},
    {u"Венгрия", 17, "Hungary"_L1},
    {u"Германия", 18, "Germany"_L1},
    {u"Уругвай", 19, "Uruguay"_L1},
    {u"Польша", 20, "Poland"_L1},
    {u"Испания", 21, "Spain"_L1},
    {u"Япония", 22, "Japan"_L1},
}};

// The genre column must equal one of these texts exactly; there is no trimming or case folding.
struct GenreRow {
    QLatin1StringView genre;
    int image;  // index into StationImages()
};

// Pop is what most of these stations play, so it keeps the plain station picture; the other
// genres get a picture of their own (see resources/tools/make_pictures.py).
constexpr std::array kGenres = {
    GenreRow{"pop"_L1, 0},      GenreRow{"hiphop"_L1, 1},        GenreRow{"rock"_L1, 2},
    GenreRow{"jazz"_L1, 3},     GenreRow{"classic"_L1, 4},       GenreRow{"news"_L1, 5},
    GenreRow{"talk"_L1, 6},     GenreRow{"dance"_L1, 7},         GenreRow{"electronic"_L1, 8},
    GenreRow{"retro"_L1, 9},    GenreRow{"chillout"_L1, 10},     GenreRow{"lounge"_L1, 11},
    GenreRow{"ambient"_L1, 12}, GenreRow{"chanson"_L1, 13},      GenreRow{"eclectic"_L1, 15},
    GenreRow{"kids"_L1, 16},    GenreRow{"country"_L1, 17},      GenreRow{"religious"_L1, 19},
    GenreRow{"humor"_L1, 20},   GenreRow{"sport"_L1, 21},        GenreRow{"metal"_L1, 22},
    GenreRow{"world"_L1, 23},   GenreRow{"instrumental"_L1, 24},
};

// The first non-blank line must be exactly this, tabs included; the "source" column counts toward
// the six but is not read.
constexpr QLatin1StringView kHeader = "country\tname\turl\turl2\tgenre\tsource"_L1;
constexpr int kColumnCount = 6;
constexpr QChar kFieldSeparator = u'\u00A6';  // the station line format's "¦"

[[noreturn]] void Fail(qsizetype line, const QString& what) {
    throw BuiltinCatalogueError(u"stations.tsv, line %1: %2"_s.arg(line).arg(what).toStdString());
}

// Linear search whose result is the row's position, so "Ukraine" gives group 1. "ukraine" or
// "Ukraine " fail.
int GroupOf(QStringView country, qsizetype line) {
    const auto it = std::find_if(kCountries.begin(), kCountries.end(),
                                 [&](const CountryRow& row) { return row.english == country; });
    if (it == kCountries.end()) {
        Fail(line, u"unknown country \"%1\""_s.arg(country));
    }
    return static_cast<int>(std::distance(kCountries.begin(), it));
}

// Returns the row's picture index rather than its position, so "eclectic" gives 15.
int ImageOf(QStringView genre, qsizetype line) {
    const auto it = std::find_if(kGenres.begin(), kGenres.end(),
                                 [&](const GenreRow& row) { return row.genre == genre; });
    if (it == kGenres.end()) {
        Fail(line, u"unknown genre \"%1\""_s.arg(genre));
    }
    return it->image;
}

// Names and addresses go into "Name=Address¦group¦image¦" lines when the user keeps a favourite:
// a name must not hold "=", neither text "¦", or the saved line would read back differently.
void CheckStationTexts(QStringView name, QStringView url, QStringView url2, qsizetype line) {
    // A name of spaces only is rejected, but a valid name is stored untrimmed.
    if (name.trimmed().isEmpty()) {
        Fail(line, u"empty station name"_s);
    }
    if (name.contains(u'=') || name.contains(kFieldSeparator)) {
        Fail(line, u"station name \"%1\" holds \"=\" or \"\u00A6\""_s.arg(name));
    }
    // Only the first address is required; url2 may be empty.
    if (url.trimmed().isEmpty()) {
        Fail(line, u"station \"%1\" has no address"_s.arg(name));
    }
    if (url.contains(kFieldSeparator) || url2.contains(kFieldSeparator)) {
        Fail(line, u"an address of \"%1\" holds \"\u00A6\""_s.arg(name));
    }
}

}  // namespace

// Keeps the kCountries order, so a group's index here equals its group id.
const std::vector<TCountryGroup>& CountryGroups() {
    static const std::vector<TCountryGroup> groups = [] {
        std::vector<TCountryGroup> made;
        made.reserve(kCountries.size());
        for (const CountryRow& row : kCountries) {
            made.push_back({row.header.toString(), row.titleImage});
        }
        return made;
    }();
    return groups;
}

std::vector<TListItem> ParseCatalogueTsv(QStringView text) {
    std::vector<TListItem> stations;
    bool headerSeen = false;
    qsizetype lineNumber = 0;
    for (QStringView line : text.tokenize(u'\n')) {
        ++lineNumber;
        // Removing a trailing CR lets a file with CRLF line ends pass the exact header and column
        // checks.
        if (line.endsWith(u'\r')) {
            line.chop(1);
        }
        // Blank lines are skipped anywhere, but still advance lineNumber.
        if (line.trimmed().isEmpty()) {
            continue;
        }
        if (!headerSeen) {
            if (line != kHeader) {
                Fail(lineNumber, u"the header is not \"%1\""_s.arg(kHeader));
            }
            headerSeen = true;
            continue;
        }
        // Empty fields are kept, so a trailing tab makes seven columns and the line fails.
        const QList<QStringView> fields = line.split(u'\t');
        if (fields.size() != kColumnCount) {
            Fail(lineNumber, u"%1 columns instead of %2"_s.arg(fields.size()).arg(kColumnCount));
        }
        const QStringView country = fields[0];
        const QStringView name = fields[1];
        const QStringView url = fields[2];
        const QStringView url2 = fields[3];
        const QStringView genre = fields[4];
        // The texts are checked before the lookups, so a line with both a bad name and an unknown
        // country reports the name.
        CheckStationTexts(name, url, url2, lineNumber);

        TListItem item;
        item.Caption = name.toString();
        item.SubItems.append(url.toString());
        // An empty second address adds no sub-item, so a station has one or two sub-items.
        if (!url2.isEmpty()) {
            item.SubItems.append(url2.toString());
        }
        item.GroupID = GroupOf(country, lineNumber);
        item.ImageIndex = ImageOf(genre, lineNumber);
        stations.push_back(std::move(item));
    }
    // Text with no non-blank line at all fails here rather than giving an empty list.
    if (!headerSeen) {
        Fail(lineNumber, u"no header"_s);
    }
    return stations;
}

std::vector<TListItem> BuiltinStations() {
    // The resource is parsed on the first call only; each call returns a copy, so callers may move
    // items out of it.
    static const std::vector<TListItem> stations = [] {
        QFile file(u":/catalogue/stations.tsv"_s);
        if (!file.open(QIODevice::ReadOnly)) {
            throw BuiltinCatalogueError("stations.tsv: missing from the program's resources");
        }
        return ParseCatalogueTsv(QString::fromUtf8(file.readAll()));
    }();
    return stations;
}
