// The station line format: cutting lines into items, checking whole files, writing lines.
#include "catalogue/StationFile.h"

#include <gtest/gtest.h>

#include "catalogue/StationWork.h"
#include "support/QtPrinters.h"

using namespace Qt::StringLiterals;

namespace {

// Group ids passed to ParseStationLines must lie in 0..19.
constexpr int kCountryGroups = 20;

// One valid line and the item it must parse into.
struct GoodLine {
    const char16_t* line;
    const char16_t* caption;
    const char16_t* address;
    int group;
    int image;
};

// ParseStationLine checks only the line's shape: an empty name or address, spaces around a number
// and a negative picture number all parse; the group range is checked by ParseStationLines.
TEST(ParseStationLine, CutsNameAddressGroupAndImage) {
    const GoodLine cases[] = {
        {u"Example FM=A¦3¦0¦", u"Example FM", u"A", 3, 0},
        // "=" after the first one belongs to the address, query and all.
        {u"Radio=http://h.example:8000/play?id=5&fmt=mp3¦0¦12¦", u"Radio",
         u"http://h.example:8000/play?id=5&fmt=mp3", 0, 12},
        // Whatever follows the third separator is ignored, separators included.
        {u"Radio=mms://h/s¦19¦7¦note¦more¦", u"Radio", u"mms://h/s", 19, 7},
        {u"=http://h/¦1¦0¦", u"", u"http://h/", 1, 0},
        {u"Radio=¦1¦0¦", u"Radio", u"", 1, 0},
        {u"Radio=http://h/¦ 4 ¦-1¦", u"Radio", u"http://h/", 4, -1},
        {u"Радио Ромашка=http://h/¦0¦39¦", u"Радио Ромашка", u"http://h/", 0, 39},
    };
    for (const GoodLine& c : cases) {
        const QString line = QString::fromUtf16(c.line);
        SCOPED_TRACE(line.toStdString());
        const TStationLine parsed = ParseStationLine(line);
        ASSERT_TRUE(parsed.Item.has_value()) << parsed.Problem.toStdString();
        EXPECT_EQ(parsed.Item->Caption, QString::fromUtf16(c.caption));
        EXPECT_EQ(parsed.Item->SubItems, QStringList{QString::fromUtf16(c.address)});
        EXPECT_EQ(parsed.Item->GroupID, c.group);
        EXPECT_EQ(parsed.Item->ImageIndex, c.image);
        EXPECT_TRUE(parsed.Item->IsStation());
    }
}

// Each problem names the first piece missing or malformed, matched as a substring of the Russian
// text.
TEST(ParseStationLine, NamesWhatIsWrongWithAMalformedLine) {
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"", u"пустая строка"},
        {u"   ", u"пустая строка"},
        {u"Radio http://h/¦1¦2¦", u"нет знака \"=\""},
        {u"Radio=http://h/", u"после адреса"},
        {u"Radio=http://h/|1|2|", u"после адреса"},  // an ASCII bar is not the separator
        {u"Radio=http://h/¦1", u"после номера группы"},
        {u"Radio=http://h/¦1¦2", u"после номера картинки"},  // the final separator is required
        {u"Radio=http://h/¦a¦2¦", u"номер группы \"a\" не является целым числом"},
        {u"Radio=http://h/¦¦2¦", u"номер группы \"\" не является целым числом"},
        {u"Radio=http://h/¦1¦x2¦", u"номер картинки \"x2\" не является целым числом"},
        {u"Radio=http://h/¦1¦2.5¦", u"номер картинки \"2.5\""},
        {u"Radio=http://h/¦99999999999¦0¦", u"номер группы \"99999999999\""},
        {u"Radio=http://h/¦0x3¦0¦", u"номер группы \"0x3\""},
    };
    for (const auto& [line, problem] : cases) {
        SCOPED_TRACE(QString::fromUtf16(line).toStdString());
        const TStationLine parsed = ParseStationLine(QString::fromUtf16(line));
        EXPECT_FALSE(parsed.Item.has_value());
        EXPECT_TRUE(parsed.Problem.contains(QString::fromUtf16(problem)))
            << parsed.Problem.toStdString();
    }
}

// Returns the error text, or an empty string when the lines load; exceptions of other types
// propagate.
QString LoadError(const QStringList& lines) {
    try {
        ParseStationLines(lines, u"Stations.dat"_s, kCountryGroups);
    } catch (const StationListError& e) {
        return QString::fromStdString(e.what());
    }
    return {};
}

TEST(ParseStationLines, ReadsEveryLineInOrder) {
    const auto items =
        ParseStationLines({u"A=http://a/¦0¦0¦"_s, u"B=http://b/¦19¦3¦"_s, u"C=http://c/¦5¦1¦"_s},
                          u"Stations.dat"_s, kCountryGroups);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].Caption, u"A"_s);
    EXPECT_EQ(items[1].GroupID, 19);
    EXPECT_EQ(items[2].SubItems.front(), u"http://c/"_s);
}

// Line numbers are 1-based and the bad line is quoted; lines after the first bad one, such as
// "garbage", are not reported.
TEST(ParseStationLines, ReportsTheFirstBadLineByNumberAndText) {
    const QStringList lines{u"A=http://a/¦0¦0¦"_s, u"B=http://b/¦1¦0¦"_s, u"C=http://c/¦1¦0"_s,
                            u"garbage"_s};
    EXPECT_EQ(LoadError(lines),
              u"Ошибка в строке 3 файла Stations.dat: нет разделителя \"¦\" после номера "
              u"картинки.\nСтрока: \"C=http://c/¦1¦0\""_s);
}

// 20 is one past the last group id; -1 and 100 are refused the same way, with the range taken from
// kCountryGroups.
TEST(ParseStationLines, GroupIdMustNameACountryGroup) {
    for (const QString& group : {u"20"_s, u"-1"_s, u"100"_s}) {
        const QString error =
            LoadError({u"A=http://a/¦0¦0¦"_s, u"B=http://b/¦"_s + group + u"¦0¦"_s});
        EXPECT_TRUE(error.startsWith(u"Ошибка в строке 2 файла Stations.dat: номер группы "_s +
                                     group + u" вне допустимых значений 0..19"_s))
            << error.toStdString();
    }
}

// Trailing blank or whitespace-only lines are dropped, but a blank line followed by a station is
// an error at the blank line's number.
TEST(ParseStationLines, BlankLinesAtTheEndAreNotStationsButBetweenStationsAreErrors) {
    const auto items = ParseStationLines({u"A=http://a/¦0¦0¦"_s, u""_s, u"  "_s, u""_s},
                                         u"Stations.dat"_s, kCountryGroups);
    EXPECT_EQ(items.size(), 1u);

    EXPECT_TRUE(LoadError({u"A=http://a/¦0¦0¦"_s, u""_s, u"B=http://b/¦0¦0¦"_s})
                    .startsWith(u"Ошибка в строке 2 файла Stations.dat: пустая строка"_s));
}

// An empty list and a list of blanks both give the same "no stations" message.
TEST(ParseStationLines, AFileWithoutStationsIsRefused) {
    for (const QStringList& lines : {QStringList{}, QStringList{u""_s, u""_s}}) {
        EXPECT_EQ(LoadError(lines), u"Файл Stations.dat не содержит ни одной радиостанции."_s);
    }
}

// A 100,000-character line is quoted cut short, ending with an ellipsis, so the whole message
// stays under 400 characters.
TEST(ParseStationLines, AHugeBadLineIsQuotedShortened) {
    const QString line = u"x"_s.repeated(100'000);
    const QString error = LoadError({line});
    EXPECT_TRUE(error.startsWith(u"Ошибка в строке 1 файла Stations.dat: нет знака"_s));
    EXPECT_LT(error.size(), 400);
    EXPECT_TRUE(error.endsWith(u"…\""_s));
}

// Only the first address is written, so "second" is lost and only the first comes back.
TEST(FormatStationLine, WritesWhatParsingReadsBack) {
    const TListItem item{u"Радио Ромашка"_s, {u"http://h:8000/s?a=1&b=2"_s, u"second"_s}, 7, 12};
    const std::optional<QString> line = FormatStationLine(item);
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(*line, u"Радио Ромашка=http://h:8000/s?a=1&b=2¦7¦12¦"_s);
    const TStationLine back = ParseStationLine(*line);
    ASSERT_TRUE(back.Item.has_value());
    EXPECT_EQ(back.Item->Caption, item.Caption);
    EXPECT_EQ(back.Item->SubItems, QStringList{item.SubItems.front()});
    EXPECT_EQ(back.Item->GroupID, item.GroupID);
    EXPECT_EQ(back.Item->ImageIndex, item.ImageIndex);
}

TEST(FormatStationLine, RefusesWhatTheFormatCannotHold) {
    // Each item holds something the line format cannot carry, so FormatStationLine returns nothing
    // rather than a line that would read back differently.
    const TListItem cases[] = {
        {u"Настройки"_s, {}, 20, 39},                  // a command item
        {u"A=B"_s, {u"http://h/"_s}, 0, 0},            // "=" would move into the address
        {u"A"_s, {u"http://h/¦x"_s}, 0, 0},            // "¦" would end the address early
        {u"A\r\nB=x¦0¦0¦"_s, {u"http://h/"_s}, 0, 0},  // a line break would add a line
        {u"A"_s, {u"http://h/\n"_s}, 0, 0},
    };
    for (const TListItem& item : cases) {
        SCOPED_TRACE(item.Caption.toStdString());
        EXPECT_FALSE(FormatStationLine(item).has_value());
    }
}

}  // namespace
