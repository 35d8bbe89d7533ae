// The search: the matching rule over Cyrillic and Latin captions, the search box as the user
// types into it, the results window with its caption and buttons, and a search that finds and
// plays a station from the keyboard alone.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QListView>
#include <QPalette>

#include "app/Forms.h"
#include "app/MainForm.h"
#include "catalogue/FindedStationsForm.h"
#include "catalogue/StationListView.h"
#include "catalogue/StationSearch.h"
#include "catalogue/StationWork.h"
#include "playback/PlayerState.h"
#include "playback/RadioWork.h"
#include "support/HttpServer.h"
#include "support/QtPrinters.h"
#include "support/ShellFixture.h"

using namespace Qt::StringLiterals;

namespace {

// The text the search box shows when it is opened; test 454 searches it like any other text, and
// it finds nothing.
const QString kPlaceholder = u"Введите здесь название радиостанции..."_s;
// The message expected whenever a search button press finds no station.
const QString kNotFound = u"Радиостанций по Вашему запросу не найдено."_s;

// Captions in list order, so the comparisons below also check the order of items.
QStringList Captions(const TsListView& list) {
    QStringList captions;
    for (int i = 0; i < list.ItemCount(); ++i) {
        captions << list.Item(i).Caption;
    }
    return captions;
}

// The first QListView child inside the list widget. Key presses and the scroll check go to this
// inner view rather than to the TsListView itself.
QListView* Body(const TsListView& list) {
    return list.findChild<QListView*>();
}

// Sends the press and then the release with sendEvent, so the widget's handlers have already run
// when this returns. No modifier is held.
void PressKey(QWidget* target, int key, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
}

// Each character goes out as a Key_unknown press that carries the character as its text, so the
// box inserts it the way typing would.
void Type(QWidget* target, const QString& text) {
    for (const QChar c : text) {
        PressKey(target, Qt::Key_unknown, QString(c));
    }
}

// FindStations matches any substring of a caption without regard to case. It uses full case
// folding ("ß" matches "ss"), but does not fold "ё" into "е" or Cyrillic into Latin.
TEST(StationSearch, MatchesAnyPieceOfTheNameInAnyCase) {
    ShellApplication();
    TsListView list;
    for (const char16_t* caption : {u"Русское Радио", u"Рок FM", u"Наше РОКовое", u"Хард-рок",
                                    u"ROCK Antenne", u"Straße Radio", u"Ёлка FM", u"ΣΟΦΙΑ"}) {
        list.AddItem({QString::fromUtf16(caption), {u"http://h/"_s}, 0, 0});
    }
    // A command item has no address and its third field is 1. FindStations leaves it out, while
    // FindFirstMatch still counts it.
    list.AddItem({u"Рок-команда"_s, {}, 1, 0});  // a command item
    const struct {
        const char16_t* text;
        QStringList found;
    } cases[] = {
        {u"рок", {u"Рок FM"_s, u"Наше РОКовое"_s, u"Хард-рок"_s}},
        {u"РОК", {u"Рок FM"_s, u"Наше РОКовое"_s, u"Хард-рок"_s}},
        {u"rock", {u"ROCK Antenne"_s}},
        {u"strasse", {u"Straße Radio"_s}},
        {u"STRASSE", {u"Straße Radio"_s}},
        {u"ёлка", {u"Ёлка FM"_s}},
        {u"елка", {}},  // no folding of ё into е
        {u"σοφια", {u"ΣΟΦΙΑ"_s}},
        {u"кое р", {u"Русское Радио"_s}},  // the blank is part of the text
        {u"хард-рок ", {}},                // and is not trimmed
        {u"радио", {u"Русское Радио"_s}},  // Cyrillic does not match Latin
        {u"команда", {}},                  // only a command item matches
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(text.toStdString());
        QStringList found;
        for (const TListItem& item : FindStations(list, text)) {
            found << item.Caption;
            EXPECT_EQ(item.SubItems, QStringList{u"http://h/"_s});
        }
        EXPECT_EQ(found, c.found);
    }
    // Index 8 is the command item, because eight stations were added before it.
    EXPECT_EQ(FindFirstMatch(list, u"команда"_s), 8) << "a command item takes part in typing";
    EXPECT_EQ(FindFirstMatch(list, u"нет такой"_s), -1);
}

// One TSearchIndex serves every list it is given. Each query has to reflect the adds and deletes
// made to that list since the previous query.
TEST(StationSearch, TheKeptIndexFollowsEveryChangeOfTheListsItSearches) {
    ShellApplication();
    TsListView list;
    TsListView other;
    for (const char16_t* caption : {u"Один", u"Два", u"Три"}) {
        list.AddItem({QString::fromUtf16(caption), {u"http://h/"_s}, 0, 0});
    }
    other.AddItem({u"Рок в другом"_s, {u"http://h/"_s}, 0, 0});
    TSearchIndex index;
    EXPECT_EQ(index.FindFirst(list, u"рок"_s), -1);
    list.AddItem({u"Рок"_s, {u"http://h/"_s}, 0, 0});
    EXPECT_EQ(index.FindFirst(list, u"рок"_s), 3);
    list.DeleteItem(0);
    // Deleting "Один" moves "Рок" from index 3 to index 2.
    EXPECT_EQ(index.FindFirst(list, u"рок"_s), 2);
    EXPECT_EQ(index.FindFirst(other, u"рок"_s), 0) << "another list is another index";
    list.DeleteItemsIf([](const TListItem& item) { return item.Caption == u"Два"_s; });
    // After "Два" goes, the list is "Три", "Рок", and both captions contain "р".
    EXPECT_EQ(index.FindAll(list, u"р"_s), (std::vector<int>{0, 1}));
    // Each matching caption counts once, however often it matches; matches never span two.
    list.AddItem({u"роккорок"_s, {u"http://h/"_s}, 0, 0});
    // The list is now "Три", "Рок", "роккорок". "роккорок" contains "рок" twice but is listed
    // once, at index 2.
    EXPECT_EQ(index.FindAll(list, u"рок"_s), (std::vector<int>{1, 2}));
    // The _s literal keeps the embedded NUL, so this text joins "три" and "рок". It must not match
    // across the boundary between two captions.
    EXPECT_EQ(index.FindAll(list, u"три\0рок"_s), std::vector<int>{});
    EXPECT_EQ(index.FindAll(list, u"иро"_s), std::vector<int>{}) << "Три + Рок is not a caption";
    list.ClearItems();
    EXPECT_EQ(index.FindFirst(list, u"рок"_s), -1);
}

class SearchTest : public ShellTest {
protected:
    // Downloads, balloons and update checks are switched off. When stations is given, that file is
    // written and then loaded after the window is shown.
    void Start(const QString& stations = {}) {
        WriteHomeFile(u"settings.ini"_s,
                      "[Main]\r\nDownloadStations=0\r\nShowBalloons=0\r\nCheckUpdates=0\r\n");
        CreateWindows();
        ShowMainWindow();
        if (!stations.isEmpty()) {
            WriteHomeFile(u"Stations.dat"_s, stations.toUtf8());
            Form().Catalogue->LoadStationList(TestHome() + u"Stations.dat"_s, true);
        }
    }
    TForm1& Form() { return *windows_->Form1; }
    TFindedStationsF& Results() { return *windows_->FindedStationsF; }
    // The box's text colour: gray while it shows the placeholder, black once it holds real text.
    QColor TextColour() { return Form().eFind->palette().color(QPalette::Text); }
    // Sets the text, then calls the button's click handler directly, the same as pressing the
    // search button.
    void Search(const QString& text) {
        Form().eFind->setText(text);
        Form().eFindButtonClick();
    }
};

TEST_F(SearchTest, TheBoxShowsAGrayPlaceholderThatAClickEmpties) {
    Start();
    TForm1& form = Form();
    EXPECT_FALSE(form.eFind->isVisibleTo(&form));
    form.imSearch->click();
    ASSERT_TRUE(form.eFind->isVisibleTo(&form));
    EXPECT_EQ(form.eFind->text(), kPlaceholder);
    // The gray 128,128,128 marks the placeholder, as opposed to text the user typed.
    EXPECT_EQ(TextColour(), QColor(128, 128, 128));
    EXPECT_TRUE(form.eFind->hasFocus());

    // The first click empties the box only because it still holds the placeholder.
    form.eFindClick();
    EXPECT_EQ(form.eFind->text(), QString());
    EXPECT_EQ(TextColour(), QColor(Qt::black));
    form.eFind->setText(u"рус"_s);
    form.eFindClick();
    EXPECT_EQ(form.eFind->text(), u"рус"_s) << "a click after typing keeps the text";

    form.imSearch->click();
    EXPECT_FALSE(form.eFind->isVisibleTo(&form));
}

TEST_F(SearchTest, TypingSelectsTheFirstMatchCommandItemsIncludedButTheButtonListsOnlyStations) {
    Start();
    TForm1& form = Form();
    TModalWatcher messages;
    form.imSearch->click();
    // Setting the text is enough to select the first match, with no button press. The match here
    // is the command item "Настройки".
    form.eFind->setText(u"настрой"_s);
    const int selected = form.sListView1->Selected();
    ASSERT_GE(selected, 0);
    EXPECT_EQ(form.sListView1->Item(selected).Caption, u"Настройки"_s);

    // The button lists only stations, so the command item alone gives the not-found message and
    // the results window stays hidden.
    form.eFindButtonClick();
    EXPECT_EQ(messages.Texts(), QStringList{kNotFound});
    EXPECT_FALSE(Results().isVisible());

    // The placeholder is searched like any text, and no station is called that.
    form.eFind->setText(kPlaceholder);
    form.eFindButtonClick();
    EXPECT_EQ(messages.Texts(), (QStringList{kNotFound, kNotFound}));
    // An empty box does nothing.
    form.eFind->clear();
    form.eFindButtonClick();
    // The count stays at two, so the empty search showed no message.
    EXPECT_EQ(messages.Texts().size(), 2);
}

TEST_F(SearchTest, ResultsCaptionCountsEachSearchAndAMatchBelowTheFoldIsScrolledTo) {
    QString stations;
    // The 300 stations in group 0 push the group 1 entries below the fold of the list.
    for (int i = 0; i < 300; ++i) {
        stations += u"Станция %1=http://h/%1¦0¦0¦\r\n"_s.arg(i);
    }
    for (const QString& name : {u"Рок Один"_s, u"РОК Два"_s, u"Хард-рок"_s, u"Рокот"_s,
                                u"Панк и рок"_s, u"Jazz Uno"_s, u"JAZZ Dos"_s}) {
        stations += name + u"=http://h/x¦1¦0¦\r\n"_s;
    }
    Start(stations);
    TForm1& form = Form();
    form.imSearch->click();

    // Typing: the first match, far below the fold, is selected and scrolled into view.
    form.eFind->setText(u"jazz"_s);
    QListView* body = Body(*form.sListView1);
    const int selected = form.sListView1->Selected();
    ASSERT_GE(selected, 0);
    EXPECT_EQ(form.sListView1->Item(selected).Caption, u"Jazz Uno"_s);
    // Lets the view lay out and scroll before its geometry is checked.
    QApplication::processEvents();
    EXPECT_TRUE(body->viewport()->rect().intersects(body->visualRect(body->currentIndex())))
        << "the selected match is in view";

    Search(u"рок"_s);
    EXPECT_TRUE(Results().isVisible());
    // The count is 5, since no "Станция N" caption contains "рок".
    EXPECT_EQ(Results().windowTitle(), u"Найденые радиостанции (5)"_s);
    EXPECT_EQ(
        Captions(*Results().sListView1),
        (QStringList{u"Рок Один"_s, u"РОК Два"_s, u"Хард-рок"_s, u"Рокот"_s, u"Панк и рок"_s}));
    Search(u"JaZz"_s);
    EXPECT_EQ(Results().windowTitle(), u"Найденые радиостанции (2)"_s);

    // No match: the window stays open with an empty list and its previous caption.
    TModalWatcher messages;
    // A search that finds nothing empties the list, but leaves the window's title from the
    // previous search.
    Search(u"блюз"_s);
    EXPECT_EQ(messages.Texts(), QStringList{kNotFound});
    EXPECT_TRUE(Results().isVisible());
    EXPECT_EQ(Results().sListView1->ItemCount(), 0);
    EXPECT_EQ(Results().windowTitle(), u"Найденые радиостанции (2)"_s);

    Results().Button1->click();
    EXPECT_FALSE(Results().isVisible());
}

TEST_F(SearchTest, WithTheFavouritesShownOnlyFavouritesAreFoundAndAddingOneAgainIsTold) {
    WriteHomeFile(u"Favorites.dat"_s, u"Мой Рок=http://h/my¦0¦0¦\r\n"_s.toUtf8());
    Start(u"Рок Один=http://h/one¦0¦0¦\r\nМой Рок=http://h/my¦0¦0¦\r\n"_s);
    TForm1& form = Form();
    // Shows the favourites. The second imFavClick further down goes back to the station list.
    form.imFavClick();
    Search(u"рок"_s);
    EXPECT_EQ(Captions(*Results().sListView1), QStringList{u"Мой Рок"_s});

    TModalWatcher messages;
    // Button2 adds the selected result to the favourites. Pressed with nothing selected, it is
    // expected to show no message.
    Results().Button2->click();
    EXPECT_TRUE(messages.Texts().isEmpty()) << "nothing selected, nothing happens";
    Results().sListView1->SetSelected(0);
    Results().Button2->click();
    EXPECT_EQ(messages.Texts(), QStringList{u"Радиостанция уже в списке \"Избранное\""_s});

    // From the station list, a result is added to the favourites (saved at the next save).
    form.imFavClick();
    Search(u"один"_s);
    Results().sListView1->SetSelected(0);
    Results().Button2->click();
    EXPECT_EQ(messages.Texts().last(), u"Радиостанция \"Рок Один\" добавлена в \"Избранное\""_s);
    EXPECT_EQ(Captions(*form.lvFavorites), (QStringList{u"Мой Рок"_s, u"Рок Один"_s}));
}

TEST_F(SearchTest, FindAndPlayWithTheKeyboardAlone) {
    // An address on a local port with no server behind it. The test only looks at the state right
    // after the station is started, before any timeout.
    const QString dead = u"http://127.0.0.1:"_s + QString::number(UnusedLocalPort());
    Start(u"Радио Один=%1/1¦0¦0¦\r\nРок Волна=%1/rock¦0¦0¦\r\n"_s.arg(dead));
    TForm1& form = Form();
    form.imSearchClick();
    // Also accepts having no focus widget at all, as when the window itself has no focus.
    ASSERT_TRUE(form.eFind->hasFocus() || !QApplication::focusWidget());
    // The placeholder is selected: typing replaces it.
    Type(form.eFind, u"волна"_s);
    EXPECT_EQ(form.eFind->text(), u"волна"_s);
    PressKey(form.eFind, Qt::Key_Return);
    ASSERT_TRUE(Results().isVisible());
    EXPECT_EQ(Results().windowTitle(), u"Найденые радиостанции (1)"_s);

    // Enter on the result plays it, as a double-click does: the connect timeout is armed.
    PressKey(Body(*Results().sListView1), Qt::Key_Home);
    PressKey(Body(*Results().sListView1), Qt::Key_Return);
    EXPECT_EQ(CurrentStationName, u"Рок Волна"_s);
    EXPECT_EQ(CurrentStationList, Results().sListView1);
    EXPECT_EQ(CurrentStationAddress, dead + u"/rock"_s);
    EXPECT_TRUE(form.TimerAutoDelete->Enabled());
    // Stops the station that was just started.
    StopPlayback();

    // Escape in the box hides it again.
    PressKey(form.eFind, Qt::Key_Escape);
    EXPECT_FALSE(form.eFind->isVisibleTo(&form));
}

}  // namespace
