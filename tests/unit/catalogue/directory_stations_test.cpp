// Reading the station directory's replies: names made safe for the line format, pictures by tags,
// addresses and ids that may not reach the list, and replies that are not a station list.
#include "catalogue/DirectoryStations.h"

#include <gtest/gtest.h>

#include "catalogue/StationFile.h"
#include "support/QtPrinters.h"

using namespace Qt::StringLiterals;

namespace {

// Cleaning maps '=' to '-' and '¦' to '|', turns line breaks, tabs and control characters into
// single spaces, trims, and keeps at most 40 characters.
TEST(DirectoryStations, NamesAreMadeSafeForTheLineFormat) {
    const struct {
        QString raw;
        QString clean;
    } cases[] = {
        {u"Example FM"_s, u"Example FM"_s},
        {u"Jazz = Blues ¦ 24/7"_s, u"Jazz - Blues | 24/7"_s},
        {u"  Line\r\nBreak\t\u0007Radio "_s, u"Line Break Radio"_s},
        {u"0123456789012345678901234567890123456789-cut"_s,
         u"0123456789012345678901234567890123456789"_s},
        // A character outside the BMP is never cut in half.
        {QString(39, u'a') + u"\U0001F3B5tail"_s, QString(39, u'a')},
        {u" \n\t "_s, QString()},
    };
    for (const auto& c : cases) {
        const QString clean = CleanDirectoryName(c.raw);
        EXPECT_EQ(clean, c.clean) << c.raw.toStdString();
        // Each non-empty cleaned name must then be accepted by FormatStationLine; an empty name is
        // not checked.
        const auto line = FormatStationLine(TListItem{clean, {u"http://h/"_s}, 0, 0});
        EXPECT_TRUE(clean.isEmpty() || line.has_value());
    }
}

// Tags are comma-separated and matched without regard to case; the first known tag wins, so "talk,
// news" gives 6 although "news" alone gives 5. Unknown or empty tags give 0.
TEST(DirectoryStations, PictureIsChosenByTheFirstKnownTag) {
    const struct {
        QString tags;
        int image;
    } cases[] = {
        {u"pop,rock"_s, 2},   {u"Hip-Hop"_s, 1},    {u"Smooth Jazz, blues"_s, 3},
        {u"talk, news"_s, 6}, {u"anime,jpop"_s, 0}, {QString(), 0},
        {u",,,"_s, 0},        {u"oldies,80s"_s, 9}, {u"classical"_s, 4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DirectoryPictureByTags(c.tags), c.image) << c.tags.toStdString();
    }
}

TEST(DirectoryStations, RepliesThatAreNoStationListAreRefused) {
    // Truncated JSON, an object, empty bytes, JSON null and a non-JSON byte order mark are each
    // refused with an error text filled in.
    for (const QByteArray& reply : {QByteArray("[{\"name\":"), QByteArray("{}"), QByteArray(""),
                                    QByteArray("null"), QByteArray("\xff\xfe[]")}) {
        QString error;
        EXPECT_FALSE(ParseDirectoryStations(reply, 0, 40, &error).has_value()) << reply.data();
        EXPECT_FALSE(error.isEmpty());
    }
    QString error;
    // An empty array is a valid reply with no stations, unlike a refusal.
    const auto none = ParseDirectoryStations("[]", 0, 40, &error);
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->isEmpty());
}

TEST(DirectoryStations, OnlyUsableStationsAreKeptUpToTheLimit) {
    const QByteArray reply = R"([
        {"name": "Good", "url_resolved": "http://h.example/s", "stationuuid": "a-1", "x": {}},
        {"name": "Ftp", "url_resolved": "ftp://h.example/s", "stationuuid": "a-2"},
        {"name": "Space", "url_resolved": "http://h.example/a b", "stationuuid": "a-3"},
        {"name": "No host", "url_resolved": "http:///s", "stationuuid": "a-4"},
        {"name": "Path id", "url_resolved": "http://h.example/s", "stationuuid": "../x"},
        {"name": "Broken", "url_resolved": "http://h.example/s", "stationuuid": "a-5",
         "lastcheckok": 0},
        {"name": "Second", "url_resolved": "https://h.example/t?x=1", "stationuuid": "A-6",
         "tags": "news"},
        {"name": "Third", "url_resolved": "https://h.example/u", "stationuuid": "a-7"}
    ])";
    QString error;
    // Group 7 is stamped on each kept station; the limit of 2 counts kept stations only. Good is
    // kept; the ftp scheme, a space in the URL, a missing host, an id with path characters and
    // lastcheckok 0 are dropped; Second fills the limit, so Third never appears.
    const auto stations = ParseDirectoryStations(reply, 7, 2, &error);
    ASSERT_TRUE(stations.has_value()) << error.toStdString();
    ASSERT_EQ(stations->size(), 2);
    EXPECT_EQ(stations->at(0).Name, u"Good"_s);
    EXPECT_EQ(stations->at(0).Uuid, u"a-1"_s);
    EXPECT_EQ(stations->at(0).Group, 7);
    EXPECT_EQ(stations->at(1).Url, u"https://h.example/t?x=1"_s);
    // Picture 5 comes from Second's "news" tag.
    EXPECT_EQ(stations->at(1).Image, 5);
}

}  // namespace
