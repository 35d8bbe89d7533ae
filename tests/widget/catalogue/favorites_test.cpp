// The favourites: their file read and written through the real list (every file case, the
// damaged line that must not cost the lines after it), and the main window's buttons, "-fav",
// the end of the program and playing a favourite on both engines against a real Icecast server.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QListView>
#include <QTimer>
#include <functional>
#include <memory>
#include <numeric>
#include <optional>

#include "app/MainForm.h"
#include "catalogue/Favorites.h"
#include "catalogue/OwnStationDialog.h"
#include "catalogue/StationListView.h"
#include "catalogue/StationWork.h"
#include "platform/os/TextFile.h"
#include "playback/PlayerState.h"
#include "playback/RadioWork.h"
#include "support/HttpServer.h"
#include "support/Icecast.h"
#include "support/QtPrinters.h"
#include "support/ShellFixture.h"

using namespace Qt::StringLiterals;

namespace {

// Walks the items of the list's model, hidden groups included, unlike ShownRows, which reads only
// what the view displays.
QStringList Captions(const TsListView& list) {
    QStringList captions;
    for (int i = 0; i < list.ItemCount(); ++i) {
        captions << list.Item(i).Caption;
    }
    return captions;
}

// What the list shows, row by row (headers included).
QStringList ShownRows(const TsListView& list) {
    // Reads the rows of the list's inner QListView, so the rows a view hides and any headers it
    // adds show as they are displayed.
    const QListView* body = list.findChild<QListView*>();
    QStringList rows;
    for (int r = 0; r < body->model()->rowCount(); ++r) {
        rows << body->model()->index(r, 0).data().toString();
    }
    return rows;
}

// Runs fill on the dialog for the user's own station once it shows, the way a user fills it.
void WhenOwnStationDialogShows(const std::function<void(TOwnStationDialog&)>& fill) {
    // Once the dialog is modal, the trigger that opens it blocks in the dialog's own loop. A timer
    // polling every 10 ms reaches the dialog from inside that loop, then stops and deletes itself
    // on the first hit, so each call fills exactly one dialog.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, fill] {
        if (auto* dialog = qobject_cast<TOwnStationDialog*>(QApplication::activeModalWidget())) {
            poll->stop();
            poll->deleteLater();
            fill(*dialog);
        }
    });
    poll->start(10);
}

void Enter(TOwnStationDialog& dialog, const QString& name, const QString& address) {
    dialog.eName->setText(name);
    dialog.eAddress->setText(address);
    // OK runs the dialog's own checks, so a refused entry leaves the dialog open for the next
    // Enter.
    dialog.bOk->click();
}

// Encodes U+0410 to U+044F in order onto 0xC0 to 0xFF, so А gives 0xC0 and я gives 0xFF. The
// broken bar ¦ becomes 0xA6, and every other character is cut to its low byte, which leaves ASCII
// as it is.
QByteArray Windows1251(const QString& text) {
    // The letters the fixtures use: А..я and the separator.
    QByteArray bytes;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x0410 && u <= 0x044F) {
            bytes += static_cast<char>(0xC0 + (u - 0x0410));
        } else if (u == 0x00A6) {
            bytes += static_cast<char>(0xA6);
        } else {
            bytes += static_cast<char>(u);
        }
    }
    return bytes;
}

struct FileCase {
    const char* name;
    std::optional<QByteArray> file;  // nullopt: no file
    QStringList loaded;              // captions, in order
    // One-based numbers of the lines that ReadFavoriteLines reports as unreadable.
    std::vector<int> badLines;
    QByteArray saved;  // the file after a save
    bool backup;       // the file as it was kept as "Favorites.dat.bak"
};

class FavoritesFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Clearing the test home before each test keeps files from earlier tests out of Load.
        ShellApplication();
        ClearTestHome();
    }
    QString Path() const { return TestHome() + u"Favorites.dat"_s; }
};

TEST_F(FavoritesFileTest, EveryWellFormedLineLoadsAndSavesBackAsUtf8WithCrLf) {
    // The single form that a save writes: UTF-8, CR LF after each line, and each line as
    // caption=address¦group¦image index¦.
    const QByteArray two = u"Рок Волна=http://h/rock¦0¦7¦\r\nJazz=mms://h/jazz¦0¦0¦\r\n"_s.toUtf8();
    const FileCase cases[] = {
        {"missing file", std::nullopt, {}, {}, "", false},
        {"empty file", QByteArray(), {}, {}, "", false},
        {"UTF-8", two, {u"Рок Волна"_s, u"Jazz"_s}, {}, two, false},
        {"UTF-8, LF only, no final line end",
         u"Рок Волна=http://h/rock¦0¦7¦\nJazz=mms://h/jazz¦0¦0¦"_s.toUtf8(),
         {u"Рок Волна"_s, u"Jazz"_s},
         {},
         two,
         false},
        {"Windows-1251",
         Windows1251(u"Рок Волна=http://h/rock¦0¦7¦\r\nJazz=mms://h/jazz¦0¦0¦\r\n"_s),
         {u"Рок Волна"_s, u"Jazz"_s},
         {},
         two,
         false},
        {"UTF-8 with a mark", "\xEF\xBB\xBF" + two, {u"Рок Волна"_s, u"Jazz"_s}, {}, two, false},
        {"a group other than 0 is kept",
         u"Где-то=http://h/x¦4¦2¦\r\nJazz=mms://h/jazz¦0¦0¦\r\n"_s.toUtf8(),
         {u"Где-то"_s, u"Jazz"_s},
         {},
         u"Где-то=http://h/x¦4¦2¦\r\nJazz=mms://h/jazz¦0¦0¦\r\n"_s.toUtf8(),
         false},
        {"blank lines hold nothing",
         "\r\nA=http://h/a\xC2\xA6"
         "0\xC2\xA6"
         "1\xC2\xA6\r\n\r\n",
         {u"A"_s},
         {},
         "A=http://h/a\xC2\xA6"
         "0\xC2\xA6"
         "1\xC2\xA6\r\n",
         false},
        {"damaged lines cost only themselves",
         u"Первая=http://h/1¦0¦0¦\r\nсломана¦0¦0¦\r\nВторая=http://h/2¦0¦x¦\r\nТретья=http://h/3¦0¦3¦\r\n"_s
             .toUtf8(),
         {u"Первая"_s, u"Третья"_s},
         {2, 3},
         u"Первая=http://h/1¦0¦0¦\r\nТретья=http://h/3¦0¦3¦\r\n"_s.toUtf8(),
         true},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared again per case, so a case's file and .bak come only from that case.
        ClearTestHome();
        // When a file exists, the line parser is checked on its own as well as through the list.
        if (c.file) {
            WriteHomeFile(u"Favorites.dat"_s, *c.file);
            const std::optional<QStringList> lines = ReadTextLines(Path());
            ASSERT_TRUE(lines);
            EXPECT_EQ(ReadFavoriteLines(*lines).BadLines, c.badLines);
        }
        TsListView favorites;
        TsListView stations;
        TFavorites store(favorites, stations, Path());
        store.Load();
        EXPECT_EQ(Captions(favorites), c.loaded);
        // Save succeeds even when nothing was loaded.
        ASSERT_TRUE(store.Save());
        EXPECT_EQ(ReadHomeFile(u"Favorites.dat"_s), c.saved);
        // Only the case with bad lines leaves a .bak, and it holds the original bytes, not the
        // cleaned ones.
        EXPECT_EQ(QFileInfo::exists(TestHome() + u"Favorites.dat.bak"_s), c.backup);
        if (c.backup) {
            EXPECT_EQ(ReadHomeFile(u"Favorites.dat.bak"_s), *c.file);
        }
    }
}

TEST_F(FavoritesFileTest, AKeptFileIsNeverOverwrittenAndKeptOnlyOnce) {
    const QByteArray damaged =
        "A=http://h/a\xC2\xA6"
        "0\xC2\xA6"
        "0\xC2\xA6\r\nbroken\r\n";
    WriteHomeFile(u"Favorites.dat"_s, damaged);
    // With .bak and .bak.1 already taken, the copy goes to the first free name, .bak.2, and
    // neither older file is touched.
    WriteHomeFile(u"Favorites.dat.bak"_s, "an older one");
    WriteHomeFile(u"Favorites.dat.bak.1"_s, "older still");
    TsListView favorites;
    TsListView stations;
    TFavorites store(favorites, stations, Path());
    store.Load();
    ASSERT_TRUE(store.Save());
    // The second Save makes no further copy, because one copy is made per Load that found bad
    // lines.
    ASSERT_TRUE(store.Save());
    EXPECT_EQ(ReadHomeFile(u"Favorites.dat.bak"_s), "an older one");
    EXPECT_EQ(ReadHomeFile(u"Favorites.dat.bak.1"_s), "older still");
    EXPECT_EQ(ReadHomeFile(u"Favorites.dat.bak.2"_s), damaged);
    EXPECT_FALSE(QFileInfo::exists(TestHome() + u"Favorites.dat.bak.3"_s)) << "one copy per load";
    // The damaged line is gone from the saved file; only the good entry is written back.
    EXPECT_EQ(ReadHomeFile(u"Favorites.dat"_s),
              "A=http://h/a\xC2\xA6"
              "0\xC2\xA6"
              "0\xC2\xA6\r\n");
}

TEST(BadFavoriteLinesText, NamesTheLinesOnceAndSumsUpALongList) {
    // A single line takes the singular wording, followed by a sentence saying the rest loaded and
    // the old file will be kept with a .bak extension.
    EXPECT_EQ(BadFavoriteLinesText({2}, u"Favorites.dat"_s),
              u"Строка 2 файла \"Favorites.dat\" не прочитана. Остальное избранное загружено; "
              u"прежний файл будет сохранён рядом с расширением .bak."_s);
    EXPECT_TRUE(BadFavoriteLinesText({2, 5}, u"Favorites.dat"_s)
                    .startsWith(u"Строки 2, 5 файла \"Favorites.dat\" не прочитаны."_s));
    std::vector<int> many(25);
    std::iota(many.begin(), many.end(), 1);
    const QString text = BadFavoriteLinesText(many, u"Favorites.dat"_s);
    EXPECT_TRUE(text.contains(u"19, 20 и ещё 5 файла"_s)) << text.toStdString();
}

TEST(OwnStationProblem, RefusesWhatCannotBeAFavouriteAndSaysWhy) {
    const QString noName = u"Введите название радиостанции."_s;
    const QString badName = u"Название радиостанции не может содержать знаки \"=\" и \"¦\"."_s;
    const QString badAddress =
        u"Адрес радиостанции должен быть адресом потока или списка воспроизведения, "
        u"начинающимся с http://, https:// или mms://."_s;
    const struct {
        const char16_t* name;
        const char16_t* address;
        QString problem;
    } cases[] = {
        {u"Моё радио", u"http://127.0.0.1:8000/live.mp3", {}},
        {u"Моё радио", u"HTTPS://radio.example/list.m3u", {}},
        {u"Моё радио", u"mms://radio.example/stream", {}},
        {u"", u"http://radio.example/", noName},
        {u"   ", u"http://radio.example/", noName},
        {u"a=b", u"http://radio.example/", badName},
        {u"a¦b", u"http://radio.example/", badName},
        {u"Моё радио", u"", badAddress},
        {u"Моё радио", u"radio.example/stream", badAddress},
        {u"Моё радио", u"ftp://radio.example/stream", badAddress},
        {u"Моё радио", u"file:///etc/passwd", badAddress},
        {u"Моё радио", u"http://", badAddress},
        {u"Моё радио", u"http://radio.example/a¦0¦0¦", badAddress},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.name).toStdString() + " " +
                     QString::fromUtf16(c.address).toStdString());
        EXPECT_EQ(OwnStationProblem(QString::fromUtf16(c.name), QString::fromUtf16(c.address)),
                  c.problem);
    }
}

// The main window with a small station list of its own and no balloons, so that every
// notification is a message box the test reads.
class FavoritesWindowTest : public ShellTest {
protected:
    void Start(const QStringList& arguments = {}) {
        // The settings are written before CreateWindows, so they hold from the first moment.
        // Station download and update checks are also turned off, leaving the built-in list.
        WriteHomeFile(u"settings.ini"_s,
                      "[Main]\r\nDownloadStations=0\r\nShowBalloons=0\r\nCheckUpdates=0\r\n");
        CreateWindows(arguments);
        ShowMainWindow();
    }
    TForm1& Form() { return *windows_->Form1; }
    void Select(TsListView* list, const QString& caption) {
        // Selects the first item with this caption; indexOf gives -1 when none matches.
        list->SetSelected(static_cast<int>(Captions(*list).indexOf(caption)));
    }
};

TEST_F(FavoritesWindowTest, AddTwiceRemoveTheLastAndEndWithAnEmptyFile) {
    TModalWatcher messages;
    Start();
    TForm1& form = Form();
    ASSERT_EQ(form.lvFavorites->ItemCount(), 0);
    const QString station = form.sListView1->Item(0).Caption;
    const QString address = form.sListView1->Item(0).SubItems.front();

    form.sListView1->SetSelected(0);
    form.imFavControl->click();
    // A second click on the same station does not add it again; it shows the "already in the list"
    // message instead.
    form.imFavControl->click();
    EXPECT_EQ(messages.Texts(),
              (QStringList{u"Радиостанция \""_s + station + u"\" добавлена в \"Избранное\""_s,
                           u"Радиостанция уже в списке \"Избранное\""_s}));
    ASSERT_EQ(form.lvFavorites->ItemCount(), 1);
    const TListItem& favorite = form.lvFavorites->Item(0);
    // Only the first address is copied into the favourite, and it joins group 0 with the station's
    // picture.
    EXPECT_EQ(favorite.SubItems, QStringList{address}) << "the first address only";
    EXPECT_EQ(favorite.GroupID, 0);
    EXPECT_EQ(favorite.ImageIndex, form.sListView1->Item(0).ImageIndex);
    // The file is rewritten on each click, in the caption=address¦group¦image¦ form.
    EXPECT_EQ(ReadHomeFile(u"Favorites.dat"_s), (station + u'=' + address + u"¦0¦"_s +
                                                 QString::number(favorite.ImageIndex) + u"¦\r\n"_s)
                                                    .toUtf8())
        << "each click writes the file";
    EXPECT_EQ(ShownRows(*form.lvFavorites), QStringList{station}) << "no header line";

    // A command item adds nothing; the file is still written.
    Select(form.sListView1, u"Настройки"_s);
    form.imFavControl->click();
    EXPECT_EQ(form.lvFavorites->ItemCount(), 1);

    // imFavClick switches to the favourites view, and the same button then removes.
    form.imFavClick();
    EXPECT_EQ(form.imFavControl->Hint(), u"Удалить радиостанцию из избранного"_s);
    form.lvFavorites->SetSelected(0);
    form.imFavControl->click();
    EXPECT_EQ(form.lvFavorites->ItemCount(), 0);
    EXPECT_EQ(messages.Texts().size(), 2) << "removing says nothing";
    // The stale bytes are replaced by an empty file when the windows are destroyed, so the list is
    // saved at shutdown even when empty.
    WriteHomeFile(u"Favorites.dat"_s, "stale");
    DestroyWindows();
    EXPECT_TRUE(QFileInfo::exists(TestHome() + u"Favorites.dat"_s));
    EXPECT_EQ(ReadHomeFile(u"Favorites.dat"_s), QByteArray()) << "written at the end";
}

TEST_F(FavoritesWindowTest, FavOptionShowsTheFavouritesAndAGroupOtherThanZeroStaysHidden) {
    WriteHomeFile(u"Favorites.dat"_s,
                  u"Видна=http://h/a¦0¦3¦\r\nНевидима=http://h/b¦2¦3¦\r\n"_s.toUtf8());
    // -fav starts on the favourites view, so the buttons' hints are those of that view from the
    // start.
    Start({u"-fav"_s});
    TForm1& form = Form();
    EXPECT_EQ(form.imFav->Hint(), u"Список радиостанций"_s);
    EXPECT_EQ(form.imFavControl->Hint(), u"Удалить радиостанцию из избранного"_s);
    EXPECT_TRUE(form.lvFavorites->isVisibleTo(&form));
    EXPECT_FALSE(form.sListView1->isVisibleTo(&form));
    EXPECT_EQ(form.lvFavorites->ItemCount(), 2);
    // The group-2 entry is loaded, as ItemCount 2 shows, but the view displays only the group-0
    // row.
    EXPECT_EQ(ShownRows(*form.lvFavorites), QStringList{u"Видна"_s});

    // The button shows only with a favourite selected.
    EXPECT_FALSE(form.imFavControl->isVisibleTo(&form));
    form.lvFavorites->SetSelected(0);
    EXPECT_TRUE(form.imFavControl->isVisibleTo(&form));

    form.imFavClick();
    EXPECT_EQ(form.imFav->Hint(), u"Избранное"_s);
    EXPECT_EQ(form.imFavControl->Hint(), u"Добавить радиостанцию в избранное"_s);
    EXPECT_FALSE(form.lvFavorites->isVisibleTo(&form));
    EXPECT_TRUE(form.sListView1->isVisibleTo(&form));
    DestroyWindows();
    // Shutdown writes back the hidden entry too, so hiding never loses it.
    EXPECT_TRUE(ReadHomeFile(u"Favorites.dat"_s).contains(u"Невидима=http://h/b¦2¦3¦"_s.toUtf8()))
        << "a hidden favourite is kept";
}

TEST_F(FavoritesWindowTest, DamagedLinesAreReportedOnceAndTheFileIsKeptBeforeTheFirstSave) {
    const QByteArray file =
        u"A=http://h/a¦0¦0¦\r\nbroken\r\nB=http://h/b¦0¦0¦\r\nC=¦0\r\n"_s.toUtf8();
    WriteHomeFile(u"Favorites.dat"_s, file);
    TModalWatcher messages;
    Start();
    EXPECT_EQ(Captions(*Form().lvFavorites), (QStringList{u"A"_s, u"B"_s}));
    // Both bad lines are named in one message at start, not one message per line.
    ASSERT_EQ(messages.Texts().size(), 1);
    EXPECT_TRUE(messages.Texts().front().startsWith(u"Строки 2, 4 файла \"Favorites.dat\""_s))
        << messages.Texts().front().toStdString();
    EXPECT_FALSE(QFileInfo::exists(TestHome() + u"Favorites.dat.bak"_s)) << "nothing saved yet";
    DestroyWindows();
    // The .bak is made only by the save at shutdown and holds the original bytes, while the file
    // itself keeps just A and B.
    EXPECT_EQ(ReadHomeFile(u"Favorites.dat.bak"_s), file);
    EXPECT_EQ(ReadHomeFile(u"Favorites.dat"_s),
              u"A=http://h/a¦0¦0¦\r\nB=http://h/b¦0¦0¦\r\n"_s.toUtf8());
}

TEST_F(FavoritesWindowTest, AStationOfOnesOwnIsRefusedUntilRightAndThenSavedAtOnce) {
    TModalWatcher messages;
    Start();
    TForm1& form = Form();
    // Four tries: no name, '=' in the name, an ftp address, and finally a name with spaces around
    // it, which is accepted and saved trimmed.
    WhenOwnStationDialogShows([](TOwnStationDialog& dialog) {
        Enter(dialog, QString(), u"http://127.0.0.1:9/own"_s);
        Enter(dialog, u"Моё=радио"_s, u"http://127.0.0.1:9/own"_s);
        Enter(dialog, u"Моё радио"_s, u"ftp://127.0.0.1:9/own"_s);
        EXPECT_TRUE(dialog.isVisible()) << "a refused entry keeps the dialog and what was typed";
        EXPECT_EQ(dialog.eName->text(), u"Моё радио"_s);
        Enter(dialog, u" Моё радио "_s, u"http://127.0.0.1:9/own"_s);
    });
    // The action is reachable both from the popup menu and from the favourites list's own actions.
    ASSERT_TRUE(form.PopupMenu1->actions().contains(form.AddOwnStation));
    EXPECT_TRUE(form.lvFavorites->actions().contains(form.AddOwnStation));
    form.AddOwnStation->trigger();
    // Three refusals and one confirmation, one message for each try, in the order tried.
    ASSERT_EQ(messages.Texts().size(), 4);
    EXPECT_EQ(messages.Texts().at(0), u"Введите название радиостанции."_s);
    EXPECT_TRUE(messages.Texts().at(1).startsWith(u"Название радиостанции не может"_s));
    EXPECT_TRUE(messages.Texts().at(2).startsWith(u"Адрес радиостанции должен"_s));
    EXPECT_EQ(messages.Texts().at(3), u"Радиостанция \"Моё радио\" добавлена в \"Избранное\""_s);
    ASSERT_EQ(form.lvFavorites->ItemCount(), 1);
    const TListItem& own = form.lvFavorites->Item(0);
    EXPECT_EQ(own.Caption, u"Моё радио"_s);
    EXPECT_EQ(own.SubItems, QStringList{u"http://127.0.0.1:9/own"_s});
    EXPECT_EQ(own.GroupID, 0);
    // An own station joins group 0 with image index 0.
    EXPECT_EQ(own.ImageIndex, 0);
    // It is written to the file at once, not only at shutdown.
    EXPECT_EQ(ReadHomeFile(u"Favorites.dat"_s),
              u"Моё радио=http://127.0.0.1:9/own¦0¦0¦\r\n"_s.toUtf8());

    // The same address again is told, not added; cancelling adds nothing.
    WhenOwnStationDialogShows(
        [](TOwnStationDialog& dialog) { Enter(dialog, u"Снова"_s, u"http://127.0.0.1:9/own"_s); });
    // The same address under another name is refused with the "already in the list" message.
    form.AddOwnStation->trigger();
    EXPECT_EQ(messages.Texts().last(), u"Радиостанция уже в списке \"Избранное\""_s);
    WhenOwnStationDialogShows([](TOwnStationDialog& dialog) {
        dialog.eName->setText(u"Другое"_s);
        dialog.eAddress->setText(u"http://127.0.0.1:9/other"_s);
        // Cancel discards what was typed, so the list keeps its single entry.
        dialog.bCancel->click();
    });
    form.AddOwnStation->trigger();
    EXPECT_EQ(form.lvFavorites->ItemCount(), 1);
}

// A favourite plays as a station does, on either engine, from its one address: a built-in
// station's second address (the pipeline's choice in the station list) is not copied.
class FavoritePlaysTest : public FavoritesWindowTest,
                          public ::testing::WithParamInterface<const char*> {
protected:
    // One server serves the whole suite, both parameters included. It is started after the
    // application exists and stopped after the last test.
    static void SetUpTestSuite() {
        ShellApplication();
        server_ = std::make_unique<Icecast>();
    }
    static void TearDownTestSuite() { server_.reset(); }
    static std::unique_ptr<Icecast> server_;
};
std::unique_ptr<Icecast> FavoritePlaysTest::server_;

TEST_P(FavoritePlaysTest, FromItsFirstAddress) {
    ASSERT_TRUE(server_->IsRunning()) << server_->Error().toStdString();
    const QString live = server_->Url(u"/m.mp3"_s);
    // Nothing listens on this port, so a play can only succeed from the first address.
    const QString dead = u"http://127.0.0.1:"_s + QString::number(UnusedLocalPort()) + u"/x"_s;
    TModalWatcher messages;
    // The parameter is split into command-line arguments: none for one engine, "-dx" for the
    // other.
    Start(QString::fromLatin1(GetParam()).split(u' ', Qt::SkipEmptyParts));
    TForm1& form = Form();
    // A station with two addresses, the live one first, so a copy of the second address would fail
    // to play.
    form.sListView1->AddItem({u"Двойная"_s, {live, dead}, 0, 5});
    Select(form.sListView1, u"Двойная"_s);
    form.imFavControl->click();
    ASSERT_EQ(form.lvFavorites->ItemCount(), 1);
    EXPECT_EQ(form.lvFavorites->Item(0).SubItems, QStringList{live});

    form.imFavClick();
    form.lvFavorites->SetSelected(0);
    // Playing from the favourites makes them the current station list.
    form.sListView1DblClick(form.lvFavorites);
    EXPECT_EQ(CurrentStationList, form.lvFavorites);
    // SpinUntil keeps checking until playback starts, or reports false if it never does.
    ASSERT_TRUE(SpinUntil([] { return IsPlaying(); }));
    EXPECT_EQ(CurrentStreamUrl, live);
    StopPlayback();
    ASSERT_TRUE(SpinUntil([] { return !IsPlaying(); }));

    // A station of one's own plays the same way.
    const QString own = live + u"?own=1"_s;
    WhenOwnStationDialogShows([&](TOwnStationDialog& dialog) { Enter(dialog, u"Своя"_s, own); });
    form.AddOwnStation->trigger();
    ASSERT_EQ(form.lvFavorites->ItemCount(), 2);
    form.lvFavorites->SetSelected(1);
    form.sListView1DblClick(form.lvFavorites);
    // The wait checks the URL as well, since IsPlaying alone could be true for the wrong stream.
    ASSERT_TRUE(SpinUntil([&] { return IsPlaying() && CurrentStreamUrl == own; }));
    EXPECT_EQ(CurrentStationName, u"Своя"_s);
    StopPlayback();
}

// Each test runs twice, with no arguments and with "-dx".
INSTANTIATE_TEST_SUITE_P(BothEngines, FavoritePlaysTest, ::testing::Values("", "-dx"));

}  // namespace
