// The built-in catalogue: the twenty country groups and the stations parsed from the resource.
#include "catalogue/BuiltinCatalogue.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QString>
#include <algorithm>
#include <array>
#include <string>

using namespace Qt::StringLiterals;

namespace {

// Group ids run 0..19, and both tables below are indexed by group id.
constexpr int kCountryCount = 20;

// The group id is the position in CountryGroups(), so a reordered group shows up as a header or
// picture mismatch at the traced id.
TEST(CountryGroups, HeadersAndTitlePicturesInIdOrder) {
    struct Expected {
        const char16_t* header;
        int titleImage;
    };
    // The title picture numbers are not in id order (id 2 "Беларусь" uses 6, id 5 "Франция" uses
    // 3), so each pair is written out.
    const std::array<Expected, kCountryCount> expected = {{
        {u"Россия", 1},         {u"Украина", 2},   {u"Беларусь", 6},   {u"США", 8},
        {u"Великобритания", 9}, {u"Франция", 3},   {u"Нидерланды", 7}, {u"Италия", 11},
        {u"Швейцария", 10},     {u"Бразилия", 12}, {u"Чехия", 14},     {u"Канада", 13},
        {u"Казахстан", 15},     {u"Бельгия", 16},  {u"Венгрия", 17},   {u"Германия", 18},
        {u"Уругвай", 19},       {u"Польша", 20},   {u"Испания", 21},   {u"Япония", 22},
    }};
    const auto& groups = CountryGroups();
    // A size mismatch stops the test before the loop can index past either array.
    ASSERT_EQ(groups.size(), expected.size());
    for (size_t id = 0; id < expected.size(); ++id) {
        SCOPED_TRACE(id);
        EXPECT_EQ(groups[id].Header, QString::fromUtf16(expected[id].header));
        EXPECT_EQ(groups[id].TitleImage, expected[id].titleImage);
    }
}

TEST(BuiltinStations, CountsPerCountryGroup) {
    const auto stations = BuiltinStations();
    // The total matches the sum of the per-group table below:
    // 96+15+2+33+2+5+2+1+6+2+1+1+1+1+1+4+1+1+0+0 = 175.
    ASSERT_EQ(stations.size(), 175u);
    const std::array<int, kCountryCount> expected = {96, 15, 2, 33, 2, 5, 2, 1, 6, 2,
                                                     1,  1,  1, 1,  1, 4, 1, 1, 0, 0};
    std::array<int, kCountryCount> counted{};
    for (const TListItem& station : stations) {
        // An id outside 0..19 would write past counted, so both bounds are asserted before the
        // increment.
        ASSERT_GE(station.GroupID, 0) << station.Caption.toStdString();
        ASSERT_LT(station.GroupID, kCountryCount) << station.Caption.toStdString();
        ++counted[station.GroupID];
    }
    // std::array compares element by element, so even one station moved between groups fails here;
    // the last two groups hold no stations.
    EXPECT_EQ(counted, expected);
}

TEST(BuiltinStations, SecondAddressesAreSubItemOne) {
    // Exactly these five built-in stations carry a second address.
    const QSet<QString> withSecond = {u"Ретро FM"_s, u"Радио Шансон"_s, u"Радио России"_s,
                                      u"SomaFM Groove Salad"_s, u"FIP"_s};
    QSet<QString> found;
    for (const TListItem& station : BuiltinStations()) {
        SCOPED_TRACE(station.Caption.toStdString());
        // Every built-in item must be a station; no command item may come from the resource.
        ASSERT_TRUE(station.IsStation());
        // QSet equality at the end catches both a listed station without a second address and an
        // unlisted station with one.
        if (station.SubItems.size() == 2) {
            found.insert(station.Caption);
            EXPECT_FALSE(station.SubItems[1].isEmpty());
            // A second address equal to the first would add nothing.
            EXPECT_NE(station.SubItems[1], station.SubItems[0]);
        } else {
            EXPECT_EQ(station.SubItems.size(), 1);
        }
    }
    EXPECT_EQ(found, withSecond);
}

TEST(BuiltinStations, TextsFitTheStationLineFormat) {
    // Every station can become a favourite, saved as "Name=Address¦group¦image¦".
    for (const TListItem& station : BuiltinStations()) {
        const QString& name = station.Caption;
        SCOPED_TRACE(name.toStdString());
        EXPECT_FALSE(name.isEmpty());
        EXPECT_EQ(name, name.trimmed());
        // The length limit is 29 characters, checked on the untrimmed caption, which must already
        // equal its trimmed form.
        EXPECT_LE(name.size(), 29);
        // '=' ends the name and U+00A6 ends each field, so either inside a name would shift the
        // saved line's fields.
        EXPECT_FALSE(name.contains(u'=') || name.contains(u'\u00A6'));
        for (const QString& address : station.SubItems) {
            // U+00A6 in an address would end it early when the line is read back.
            EXPECT_FALSE(address.contains(u'\u00A6')) << address.toStdString();
            // Only the http, https and mms schemes pass.
            EXPECT_TRUE(address.startsWith(u"http://"_s) || address.startsWith(u"https://"_s) ||
                        address.startsWith(u"mms://"_s))
                << address.toStdString();
        }
    }
}

TEST(BuiltinStations, MostlyTheGenericPicture) {
    // Index 0 stays the most common picture: the other genres are each a minority.
    std::array<int, 40> uses{};
    for (const TListItem& station : BuiltinStations()) {
        ASSERT_GE(station.ImageIndex, 0);
        ASSERT_LT(station.ImageIndex, 40);
        ++uses[station.ImageIndex];
    }
    // max_element returns the first largest element, so index 0 passes even when another picture
    // ties with it.
    EXPECT_EQ(std::max_element(uses.begin(), uses.end()) - uses.begin(), 0);
    // The command items' pictures are never a genre picture.
    for (const int command : {14, 18, 33, 37, 38, 39}) {
        EXPECT_EQ(uses[command], 0) << command;
    }
}

const QString kHeader = u"country\tname\turl\turl2\tgenre\tsource\n"_s;

TEST(ParseCatalogueTsv, ReadsColumnsIntoItems) {
    const QString text =
        kHeader +
        u"Ukraine\tПромінь\thttp://a.example/p?x=1&y=2\t\trock\tsrc\r\n"
        u"\n"
        u"France\tFIP\thttp://b.example/fip.mp3\thttp://b.example/fip.aac\tjazz\tsrc\n"_s;
    // Both the "\r\n" end and the blank line are dropped, giving two items; '&' and '=' in the
    // query stay part of the address, and an empty url2 column gives one address only.
    const auto items = ParseCatalogueTsv(text);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].Caption, u"Промінь"_s);
    EXPECT_EQ(items[0].SubItems, QStringList{u"http://a.example/p?x=1&y=2"_s});
    // The English country name picks the group by its id: "Ukraine" is 1 (Украина) and "France" is
    // 5 (Франция); "rock" gives picture 2 and "jazz" picture 3.
    EXPECT_EQ(items[0].GroupID, 1);
    EXPECT_EQ(items[0].ImageIndex, 2);
    EXPECT_EQ(items[1].SubItems,
              (QStringList{u"http://b.example/fip.mp3"_s, u"http://b.example/fip.aac"_s}));
    EXPECT_EQ(items[1].GroupID, 5);
    EXPECT_EQ(items[1].ImageIndex, 3);
}

TEST(ParseCatalogueTsv, RejectsDataTheProgramCannotCarry) {
    struct Case {
        const char* what;
        QString text;
        const char* message;  // a piece of the error's text
    };
    const Case cases[] = {
        {"unknown country", kHeader + u"Atlantis\tX\thttp://x/\t\tpop\ts\n"_s,
         "line 2: unknown country"},
        {"country in Russian", kHeader + u"Россия\tX\thttp://x/\t\tpop\ts\n"_s, "unknown country"},
        {"unknown genre", kHeader + u"Russia\tX\thttp://x/\t\tpolka\ts\n"_s, "unknown genre"},
        {"name with =", kHeader + u"Russia\tA=B\thttp://x/\t\tpop\ts\n"_s, "station name"},
        {"name with ¦", kHeader + u"Russia\tA\u00A6B\thttp://x/\t\tpop\ts\n"_s, "station name"},
        {"empty name", kHeader + u"Russia\t \thttp://x/\t\tpop\ts\n"_s, "empty station name"},
        {"no address", kHeader + u"Russia\tX\t\t\tpop\ts\n"_s, "no address"},
        {"¦ in the second address", kHeader + u"Russia\tX\thttp://x/\thttp://y/\u00A6\tpop\ts\n"_s,
         "holds"},
        {"missing column", kHeader + u"Russia\tX\thttp://x/\tpop\ts\n"_s, "5 columns"},
        {"extra column", kHeader + u"Russia\tX\thttp://x/\t\tpop\ts\textra\n"_s, "7 columns"},
        {"no header", u"Russia\tX\thttp://x/\t\tpop\ts\n"_s, "line 1: the header"},
        {"empty text", QString(), "no header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            ParseCatalogueTsv(c.text);
            // Reached only when the text was accepted; an exception of any other type escapes the
            // catch and fails the test.
            ADD_FAILURE() << "accepted";
        } catch (const BuiltinCatalogueError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

}  // namespace
