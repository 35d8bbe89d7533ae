// Catalogue operations on a real list control: filling from a station list file, the counts in
// the country headers, the command items, hidden stations and the two lookups.
#include "catalogue/StationWork.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "catalogue/BuiltinCatalogue.h"
#include "catalogue/HiddenStations.h"
#include "catalogue/StationListView.h"
#include "support/QtPrinters.h"
#include "support/TestApplication.h"

using namespace Qt::StringLiterals;

namespace {

// The program folder of this test run: "HideStations.ini" is looked for there.
class ProgramFolderEnvironment : public ::testing::Environment {
public:
    // Runs once before any test: HideStations.ini is looked up under VOLNAR_HOME, so it points at
    // a temporary folder, and the application exists before any list control is made.
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        qputenv("VOLNAR_HOME", QFile::encodeName(folder_.path()));
        TestApplication();
    }

private:
    QTemporaryDir folder_;
};
// gtest takes ownership of the environment; registering it during static initialisation puts it in
// place before the tests run.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ProgramFolderEnvironment);

QStringList Captions(const TsListView& list) {
    QStringList captions;
    for (int i = 0; i < list.ItemCount(); ++i)
        captions << list.Item(i).Caption;
    return captions;
}

QStringList Headers(const TsListView& list) {
    QStringList headers;
    for (int g = 0; g < list.GroupCount(); ++g)
        headers << list.Group(g).Header;
    return headers;
}

QStringList ToolsCaptions() {
    QStringList captions;
    for (const TToolsItem& item : ToolsItems())
        captions << item.Caption;
    return captions;
}

class StationCatalogueTest : public ::testing::Test {
protected:
    // A hidden-stations file left by another test is removed first; the 20 country groups are
    // added as the program designs them, before any load.
    void SetUp() override {
        ASSERT_TRUE(files_.isValid());
        QFile::remove(HiddenStationsPath());
        for (const TCountryGroup& group : CountryGroups())
            list_.AddGroup(group.Header, group.TitleImage);
        list_.SetGroupView(true);
    }
    void TearDown() override { QFile::remove(HiddenStationsPath()); }

    QString WriteFile(const QByteArray& bytes, const QString& name = u"Stations.dat"_s) {
        const QString path = files_.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        return path;
    }
    // Lines are joined and ended with CRLF, so the last station line has its line end.
    QString WriteLines(const QStringList& lines) {
        return WriteFile((lines.join(u"\r\n"_s) + u"\r\n"_s).toUtf8());
    }
    void WriteHidden(const QStringList& names) {
        QFile file(HiddenStationsPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write((names.join(u"\r\n"_s) + u"\r\n"_s).toUtf8());
    }

    QTemporaryDir files_;
    TsListView list_;
    // Members are built in declaration order, so the catalogue gets a list that already exists.
    TStationCatalogue catalogue_{list_};
};

// Picture 41 of Гамма is loaded as given; only group ids are range-checked here.
TEST_F(StationCatalogueTest, LoadPutsStationsInFileOrderThenTheCommandItems) {
    const QString path = WriteLines({u"Example FM=http://a/s?x=1¦3¦0¦"_s, u"Бета=http://b/¦0¦5¦"_s,
                                     u"Гамма=mms://c/¦0¦41¦"_s, u"Дельта=http://d/¦5¦1¦"_s});
    catalogue_.LoadStationList(path, true);

    ASSERT_EQ(list_.ItemCount(), 4 + 6);
    EXPECT_EQ(Captions(list_).mid(0, 4),
              (QStringList{u"Example FM"_s, u"Бета"_s, u"Гамма"_s, u"Дельта"_s}));
    const TListItem& first = list_.Item(0);
    EXPECT_EQ(first.SubItems, QStringList{u"http://a/s?x=1"_s});
    EXPECT_EQ(first.GroupID, 3);
    EXPECT_EQ(first.ImageIndex, 0);

    // The load appends a tools group at index 20 with title picture 0.
    ASSERT_EQ(list_.GroupCount(), 21);
    EXPECT_EQ(list_.Group(20).Header, u"Инструменты"_s);
    EXPECT_EQ(list_.Group(20).TitleImage, 0);
    const struct {
        const char16_t* caption;
        int image;
    } commands[] = {{u"Восстановить удаленные радиостанции", 33},
                    {u"Проверить обновления", 14},
                    {u"Обновить список радиостанций", 37},
                    {u"Добавить радиостанцию", 38},
                    {u"Настройки", 39},
                    {u"О программе", 18}};
    // The six commands follow the stations, without addresses, in the tools group.
    for (int k = 0; k < 6; ++k) {
        const TListItem& item = list_.Item(4 + k);
        EXPECT_EQ(item.Caption, QString::fromUtf16(commands[k].caption));
        EXPECT_EQ(item.ImageIndex, commands[k].image);
        EXPECT_TRUE(item.SubItems.isEmpty());
        EXPECT_EQ(item.GroupID, 20);
    }

    // Each country is stored as "name=count": Россия holds Бета and Гамма (group 0), США holds
    // Example FM (group 3), Франция holds Дельта (group 5).
    EXPECT_EQ(catalogue_.GroupCountList.mid(0, 4),
              (QStringList{u"Россия=2"_s, u"Украина=0"_s, u"Беларусь=0"_s, u"США=1"_s}));
    const QStringList headers = Headers(list_);
    EXPECT_EQ(headers[0], u"Россия (2)"_s);
    EXPECT_EQ(headers[1], u"Украина (0)"_s);
    EXPECT_EQ(headers[3], u"США (1)"_s);
    EXPECT_EQ(headers[5], u"Франция (1)"_s);
    EXPECT_EQ(headers[19], u"Япония (0)"_s);
    // The tools header carries no count.
    EXPECT_EQ(headers[20], u"Инструменты"_s);
    // Passing true switches group view on.
    EXPECT_TRUE(list_.GroupView());
}

// The second load replaces the items but adds a 22nd tools group, so the commands land in group
// 21; headers are rebuilt from CountryGroupNames, so Россия reads "(1)" rather than gaining a
// second count.
TEST_F(StationCatalogueTest, EveryLoadEndsWithExactlySixCommandItems) {
    catalogue_.LoadStationList(WriteLines({u"A=http://a/¦0¦0¦"_s, u"B=http://b/¦1¦0¦"_s}), false);
    catalogue_.LoadStationList(WriteLines({u"C=http://c/¦0¦0¦"_s}), false);

    EXPECT_EQ(Captions(list_), QStringList{u"C"_s} + ToolsCaptions());
    // The second fill added a second tools group; the first one is left without items.
    ASSERT_EQ(list_.GroupCount(), 22);
    EXPECT_EQ(list_.Item(1).GroupID, 21);
    EXPECT_EQ(Headers(list_)[0], u"Россия (1)"_s);
    EXPECT_EQ(Headers(list_)[1], u"Украина (0)"_s);
    // The names are those of the design, captured before any count was written.
    EXPECT_EQ(catalogue_.CountryGroupNames.size(), 20);
    EXPECT_EQ(catalogue_.CountryGroupNames[0], u"Россия"_s);
    // Passing false on the last load leaves group view off.
    EXPECT_FALSE(list_.GroupView());
}

// A good load is recorded first; each broken file must throw and leave captions, headers and group
// view exactly as they were.
TEST_F(StationCatalogueTest, AFailedLoadLeavesTheListAsItWas) {
    catalogue_.LoadStationList(WriteLines({u"A=http://a/¦0¦0¦"_s, u"B=http://b/¦1¦0¦"_s}), true);
    const QStringList captions = Captions(list_);
    const QStringList headers = Headers(list_);

    const std::pair<QStringList, const char16_t*> broken[] = {
        {{u"X=http://x/¦0¦0¦"_s, u"Y=http://y/¦0¦0¦"_s, u"Z=http://z/¦0¦0"_s},
         u"Ошибка в строке 3 файла Stations.dat: нет разделителя"},
        {{u"X=http://x/¦0¦0¦"_s, u"Y=http://y/¦20¦0¦"_s},
         u"Ошибка в строке 2 файла Stations.dat: номер группы 20"},
        {{u"X=http://x/¦0¦0¦"_s, u""_s, u"Y=http://y/¦0¦0¦"_s},
         u"Ошибка в строке 2 файла Stations.dat: пустая строка"},
        {{u"X http://x/¦0¦0¦"_s}, u"Ошибка в строке 1 файла Stations.dat: нет знака"},
        {{u"X=http://x/¦zero¦0¦"_s}, u"номер группы \"zero\" не является целым числом"},
        {{}, u"Файл Stations.dat не содержит ни одной радиостанции."},
    };
    for (const auto& [lines, message] : broken) {
        SCOPED_TRACE(lines.join(u" / "_s).toStdString());
        // The empty case writes zero bytes, since WriteLines would still add a CRLF.
        const QString path = lines.isEmpty() ? WriteFile({}) : WriteLines(lines);
        try {
            catalogue_.LoadStationList(path, false);
            ADD_FAILURE() << "no error";
        } catch (const StationListError& e) {
            EXPECT_TRUE(QString::fromStdString(e.what()).contains(QString::fromUtf16(message)))
                << e.what();
        }
        EXPECT_EQ(Captions(list_), captions);
        EXPECT_EQ(Headers(list_), headers);
        EXPECT_TRUE(list_.GroupView());
    }
}

// A missing file throws nothing and adds no tools group; the headers stay without counts.
TEST_F(StationCatalogueTest, AMissingFileChangesNothing) {
    catalogue_.LoadStationList(files_.filePath(u"Stations.dat"_s), true);
    EXPECT_EQ(list_.ItemCount(), 0);
    EXPECT_EQ(list_.GroupCount(), 20);
    EXPECT_EQ(list_.Group(0).Header, u"Россия"_s);
}

// The four lines end in CRLF, CR, LF and nothing, so each line-end style is read.
TEST_F(StationCatalogueTest, ReadsTheEncodingsAndLineEndsOfOtherTools) {
    const QString names[] = {u"Радио Ромашка"_s, u"Б"_s, u"В"_s, u"Г"_s};
    const QString text = names[0] + u"=http://r/¦0¦0¦\r\n"_s + names[1] + u"=http://b/¦1¦0¦\r"_s +
                         names[2] + u"=http://v/¦2¦0¦\n"_s + names[3] + u"=http://g/¦3¦0¦"_s;
    // Windows-1251 spells "¦" as byte 0xA6.
    QByteArray cp1251;
    // ASCII stays as is, '¦' becomes 0xA6 and Cyrillic letters from U+0410 map from 0xC0 on: 'Р'
    // is U+0420, so 0xC0 + 0x10 = 0xD0.
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            cp1251 += char(c.unicode());
        else if (c == QChar(0x00A6))
            cp1251 += char(0xA6);
        else
            cp1251 += char(0xC0 + (c.unicode() - 0x0410));  // А..я are contiguous in both
    }
    // A FF FE mark followed by the two raw bytes of each QChar.
    QByteArray utf16le("\xFF\xFE", 2);
    for (const QChar c : text)
        utf16le += QByteArray(reinterpret_cast<const char*>(&c), 2);
    const std::pair<const char*, QByteArray> files[] = {
        {"windows-1251", cp1251},
        {"utf-8 without a mark", text.toUtf8()},
        {"utf-8 with a mark", "\xEF\xBB\xBF" + text.toUtf8()},
        {"utf-16le", utf16le},
        {"blank lines at the end", text.toUtf8() + "\r\n\r\n\n"},
    };
    for (const auto& [what, bytes] : files) {
        SCOPED_TRACE(what);
        // Each file is loaded into the same list; the count stays 10, so every load replaces the
        // last one.
        catalogue_.LoadStationList(WriteFile(bytes), true);
        EXPECT_EQ(Captions(list_).mid(0, 4), QStringList(std::begin(names), std::end(names)));
        EXPECT_EQ(list_.Item(3).SubItems, QStringList{u"http://g/"_s});
        EXPECT_EQ(list_.ItemCount(), 4 + 6);
    }
}

// Names are matched exactly: "radio a" leaves "Radio A", and "Nobody" matches nothing. The
// "Настройки" station is removed while the command item of that name stays; Украина still counts
// all five stations.
TEST_F(StationCatalogueTest, RecordedStationsAreLeftOutButStillCounted) {
    // "Настройки" names a command item too, and "radio a" differs from "Radio A" in case only.
    WriteHidden({u"B"_s, u"C"_s, u"radio a"_s, u"Настройки"_s, u"Nobody"_s});
    catalogue_.LoadStationList(
        WriteLines({u"Radio A=http://a/¦1¦0¦"_s, u"B=http://b/¦1¦0¦"_s, u"C=http://c/¦1¦0¦"_s,
                    u"D=http://d/¦1¦0¦"_s, u"Настройки=http://s/¦1¦0¦"_s}),
        true);

    EXPECT_EQ(Captions(list_), QStringList({u"Radio A"_s, u"D"_s}) + ToolsCaptions());
    EXPECT_EQ(list_.Group(1).Header, u"Украина (5)"_s);
}

TEST_F(StationCatalogueTest, StartUpCountsTheBuiltInCatalogue) {
    TsListView designed;
    FillDesignedCatalogue(designed);
    TStationCatalogue catalogue(designed);
    WriteHidden({designed.Item(0).Caption});
    const int stations = designed.ItemCount();

    // Counting runs before removal, so the hidden station still counts and the headers show the
    // full totals of BuiltinStations (96, 15, 33).
    catalogue.CountGroupsAndAddTools();
    catalogue.RemoveHiddenStations();
    catalogue.WriteGroupHeaders();

    // One station removed, six commands added.
    EXPECT_EQ(designed.ItemCount(), stations - 1 + 6);
    const QStringList headers = Headers(designed);
    EXPECT_EQ(headers[0], u"Россия (96)"_s);
    EXPECT_EQ(headers[1], u"Украина (15)"_s);
    EXPECT_EQ(headers[3], u"США (33)"_s);
    // Испания (id 18) has no stations and shows 0.
    EXPECT_EQ(headers[18], u"Испания (0)"_s);
    EXPECT_EQ(headers[20], u"Инструменты"_s);
    EXPECT_TRUE(designed.GroupView());
}

// A missing file hides nothing; otherwise a name must equal a whole line, so case, prefixes and
// trailing spaces all count.
TEST(IsStationHidden, ComparesWholeNamesExactly) {
    QFile::remove(HiddenStationsPath());
    EXPECT_FALSE(IsStationHidden(u"Radio"_s));

    QFile file(HiddenStationsPath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("Radio\r\nДругое радио\r\n");
    file.close();
    EXPECT_TRUE(IsStationHidden(u"Radio"_s));
    EXPECT_TRUE(IsStationHidden(u"Другое радио"_s));
    EXPECT_FALSE(IsStationHidden(u"radio"_s));
    EXPECT_FALSE(IsStationHidden(u"Radi"_s));
    EXPECT_FALSE(IsStationHidden(u"Radio "_s));
    QFile::remove(HiddenStationsPath());
}

// Both lookups scan in list order and take the first match, compare case-sensitively, and leave
// the out-parameter untouched when nothing matches.
TEST(StationLookups, TakeTheFirstStationAndSkipCommands) {
    TsListView list;
    list.AddItem({u"One"_s, {u"http://shared/"_s}, 0, 0});
    list.AddItem({u"Two"_s, {u"http://shared/"_s, u"http://second/"_s}, 0, 0});
    list.AddItem({u"One"_s, {u"http://other/"_s}, 0, 0});
    list.AddItem({u"Настройки"_s, {}, 20, 39});

    QString name = u"unchanged"_s;
    StationNameByUrl(list, u"http://shared/"_s, name);
    EXPECT_EQ(name, u"One"_s);
    name = u"unchanged"_s;
    StationNameByUrl(list, u"http://nowhere/"_s, name);
    EXPECT_EQ(name, u"unchanged"_s);
    // Only a station's first address is looked at, so the second address of "Two" finds nothing.
    StationNameByUrl(list, u"http://second/"_s, name);  // only the first address counts
    EXPECT_EQ(name, u"unchanged"_s);
    StationNameByUrl(list, u"HTTP://SHARED/"_s, name);
    EXPECT_EQ(name, u"unchanged"_s);

    QString url = u"unchanged"_s;
    StationUrlByName(list, u"One"_s, url);
    EXPECT_EQ(url, u"http://shared/"_s);
    url = u"unchanged"_s;
    // Command items are skipped, so "Настройки" gives no address.
    StationUrlByName(list, u"Настройки"_s, url);
    EXPECT_EQ(url, u"unchanged"_s);
    StationUrlByName(list, u"one"_s, url);
    EXPECT_EQ(url, u"unchanged"_s);
}

}  // namespace
