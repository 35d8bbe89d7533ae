// The main window's controls, its tray menu, closing to the tray, the indicator timer, the
// status line's click and the notification routine.
#include <gtest/gtest.h>
#include <QAccessible>
#include <QCloseEvent>
#include <QSlider>
#include <QSystemTrayIcon>
#include <QTimer>
#include <stdexcept>

#include "app/ErrorReport.h"
#include "app/MainForm.h"
#include "catalogue/StationListView.h"
#include "catalogue/StationWork.h"
#include "settings/Notifications.h"
#include "settings/SettingsForm.h"
#include "settings/UpdateState.h"
#include "support/QtPrinters.h"
#include "support/ShellFixture.h"
#include "views/CompactForm.h"

using namespace Qt::StringLiterals;

namespace {

// Before each test, writes a settings file with the designed 264×304 window at (246, 682) and
// DownloadStations=0, then creates the windows and shows the main one, so every test starts from
// an open main window.
class MainWindowTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        WriteHomeFile(u"settings.ini"_s,
                      "[Main]\r\nDownloadStations=0\r\n[Window]\r\nHeight=304\r\nWidth=264\r\nLeft="
                      "246\r\nTop=682\r\n");
        CreateWindows();
        ShowMainWindow();
    }
    // Shortcut to the main form owned by the fixture's windows_.
    TForm1& Form() { return *windows_->Form1; }
};

TEST_F(MainWindowTest, TopRowHasItsDesignAndGrowsWithTheWidth) {
    struct Button {
        TImageButton* button;
        const char* name;
        QRect place;
        QString hint;
    };
    // Each button's designed place, hint and name: the hint must serve both as the tooltip and as
    // the accessible name.
    const Button buttons[] = {
        {Form().Image1, "Image1", QRect(10, 7, 24, 24), u"Воспроизвести"_s},
        {Form().Image6, "Image6", QRect(40, 10, 16, 16), u"Отключить звук"_s},
        {Form().imFav, "imFav", QRect(184, 10, 16, 16), u"Избранное"_s},
        {Form().imSearch, "imSearch", QRect(208, 10, 16, 16), u"Поиск радиостанций"_s},
        {Form().Image3, "Image3", QRect(228, 4, 24, 24), u"Переключиться на компактный вид"_s},
    };
    for (const Button& b : buttons) {
        EXPECT_EQ(b.button->objectName(), QString::fromLatin1(b.name));
        EXPECT_EQ(b.button->geometry(), b.place) << b.name;
        EXPECT_EQ(b.button->toolTip(), b.hint) << b.name;
        EXPECT_EQ(b.button->accessibleName(), b.hint) << b.name;
        EXPECT_EQ(b.button->cursor().shape(), Qt::PointingHandCursor) << b.name;
    }
    EXPECT_EQ(Form().TrackBar1->geometry(), QRect(62, 8, 116, 20));
    EXPECT_EQ(Form().TrackBar1->accessibleName(), u"Громкость"_s);
    EXPECT_EQ(Form().imFavControl->toolTip(), u"Добавить радиостанцию в избранное"_s);
    EXPECT_EQ(Form().Panel1->height(), 22);
    // QRect::bottom() is top + height - 1, so 304 - 6 - 1 = 297 leaves a 6-pixel margin under the
    // status line in a 304-pixel-high window.
    EXPECT_EQ(Form().Panel1->geometry().bottom(), 304 - 6 - 1);
    EXPECT_EQ(Form().sListView1->geometry().topLeft(), QPoint(8, 38));
    EXPECT_TRUE(Form().sListView1->isVisible());
    EXPECT_FALSE(Form().lvFavorites->isVisible());
    EXPECT_FALSE(Form().eFind->isVisible());
    EXPECT_FALSE(Form().pbUpdate->isVisible());
    EXPECT_FALSE(Form().windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(Form().windowFlags() & Qt::WindowMaximizeButtonHint);

    // What a screen reader reads: the hints of the buttons and the text of the status line.
    QAccessibleInterface* play = QAccessible::queryAccessibleInterface(Form().Image1);
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(play->role(), QAccessible::Button);
    EXPECT_EQ(play->text(QAccessible::Name), u"Воспроизвести"_s);
    // SetHint changes more than the tooltip: the same accessibility interface now reports the new
    // name without being queried again.
    Form().Image1->SetHint(u"Приостановить"_s);
    EXPECT_EQ(play->text(QAccessible::Name), u"Приостановить"_s);
    QAccessibleInterface* status = QAccessible::queryAccessibleInterface(Form().Panel1);
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->text(QAccessible::Name), u"Volnar 1.5.3"_s);

    // Widening from 264 to 400 adds 136 pixels: the slider takes all of it, the buttons on the
    // right move right by 136, and the list, which starts at x = 8, keeps 8 pixels on each side
    // (400 - 16).
    Form().resize(400, 304);
    EXPECT_EQ(Form().TrackBar1->width(), 116 + 136);
    EXPECT_EQ(Form().Image3->x(), 228 + 136);
    EXPECT_EQ(Form().imFav->x(), 184 + 136);
    EXPECT_EQ(Form().sListView1->width(), 400 - 16);
}

TEST_F(MainWindowTest, TimersHaveTheirDesign) {
    // Timer1 is designed at 200 ms and starts disabled.
    EXPECT_EQ(Form().Timer1->Interval(), 200);
    EXPECT_FALSE(Form().Timer1->Enabled());
    // The settings file of the fixture has no AutoDeleteTime: its default of 10 s.
    EXPECT_EQ(Form().TimerAutoDelete->Interval(), 10000);
    EXPECT_FALSE(Form().TimerAutoDelete->Enabled());
}

TEST_F(MainWindowTest, TrayMenuItemsInOrder) {
    QStringList names, captions, keys;
    // Separators carry no object name, so they are recorded as "-" to keep their positions visible
    // in the comparison.
    for (const QAction* action : Form().PopupMenu1->actions()) {
        names << (action->isSeparator() ? u"-"_s : action->objectName());
        captions << action->text();
        keys << action->shortcut().toString();
    }
    EXPECT_EQ(names, (QStringList{u"N1"_s, u"N6"_s, u"N10"_s, u"Mute"_s, u"SleepTimer"_s,
                                  u"Record"_s, u"N11"_s, u"-"_s, u"HistoryItem"_s, u"N13"_s,
                                  u"UpdateStationList"_s, u"N7"_s, u"AddOwnStation"_s, u"N14"_s,
                                  u"N3"_s}));
    EXPECT_EQ(captions,
              (QStringList{u"Скрыть Volnar"_s, u"Воспроизвести"_s, u"Случайная радиостанция"_s,
                           u"Отключить звук"_s, u"Таймер сна"_s, u"Записывать"_s,
                           u"Горячие клавиши..."_s, QString(), u"История"_s, u"Настройки..."_s,
                           u"Обновить список радиостанций"_s, u"Проверить обновления"_s,
                           u"Добавить свою радиостанцию..."_s, u"Помощь"_s, u"Выйти"_s}));
    // Only the first four items are checked for shortcuts.
    EXPECT_EQ(keys.mid(0, 4),
              (QStringList{u"Ctrl+F10"_s, u"Ctrl+F12"_s, u"Ctrl+F9"_s, u"Ctrl+F11"_s}));
    // N1, the hide/show item, is the default action of the tray menu.
    EXPECT_EQ(Form().PopupMenu1->defaultAction(), Form().N1);
    EXPECT_FALSE(Form().N11->isVisible());
    EXPECT_TRUE(Form().Mute->isCheckable());
    EXPECT_EQ(Form().JvTrayIcon1->contextMenu(), Form().PopupMenu1);
    EXPECT_EQ(Form().JvTrayIcon1->toolTip(), u"Volnar"_s);

    QStringList help;
    // N14 ("Помощь") is a submenu; its items are listed as name:caption, with "-" for separators.
    for (const QAction* action : Form().N14->actions()) {
        help << (action->isSeparator() ? u"-"_s : action->objectName() + u':' + action->text());
    }
    EXPECT_EQ(help, (QStringList{u"AddStation:Добавить радиостанцию"_s, u"-"_s,
                                 u"N5:Сайт разработчика"_s, u"N12:Обсуждение программы"_s,
                                 u"N8:Рингтоны, реалтоны"_s, u"-"_s, u"N4:О программе"_s}));
}

TEST_F(MainWindowTest, ClosingKeepsTheProgramAndOffersToShowItAgain) {
    // Both are set so that the test can see that the close rewrites them: N6 takes over the play
    // button's hint, and UpdateOffered goes back to false.
    UpdateOffered = true;
    Form().Image1->SetHint(u"Приостановить"_s);
    TModalWatcher watcher;

    // close() returns false because the close event is ignored: the window only hides (or
    // minimises), and the program keeps running.
    EXPECT_FALSE(Form().close());

    // Nothing plays: the window goes silently. Without a tray it is minimised, never lost.
    EXPECT_TRUE(watcher.Seen().empty());
    // The result depends on the desktop the test runs on, so both outcomes are allowed, each with
    // its own checks.
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        EXPECT_FALSE(Form().isVisible());
    } else {
        EXPECT_TRUE(Form().isVisible());
        EXPECT_TRUE(Form().isMinimized());
    }
    EXPECT_EQ(Form().N1->text(), u"Показать Volnar"_s);
    EXPECT_EQ(Form().N6->text(), u"Приостановить"_s);
    EXPECT_FALSE(UpdateOffered);

    // N1 toggles: from the hidden or minimised state it brings the window back, restores it and
    // changes the caption to "Скрыть".
    Form().N1->trigger();
    EXPECT_TRUE(Form().isVisible());
    EXPECT_FALSE(Form().isMinimized());
    EXPECT_EQ(Form().N1->text(), u"Скрыть Volnar"_s);

    Form().N1->trigger();
    EXPECT_EQ(Form().N1->text(), u"Показать Volnar"_s);
    // The double click restores the window without going through N1's caption logic.
    Form().JvTrayIcon1DblClick();
    EXPECT_FALSE(Form().isMinimized());
    // The double click leaves the caption as it was.
    EXPECT_EQ(Form().N1->text(), u"Показать Volnar"_s);
}

TEST_F(MainWindowTest, WithTheCompactViewShowingTheTrayCommandsDoNothing) {
    // While the compact view is showing, neither N1 nor the double click brings the main window
    // back, and N1's caption stays as it was.
    Form().hide();
    windows_->CompactF->show();
    Form().N1->trigger();
    Form().JvTrayIcon1DblClick();
    EXPECT_FALSE(Form().isVisible());
    EXPECT_EQ(Form().N1->text(), u"Скрыть Volnar"_s);
}

TEST_F(MainWindowTest, FavouritesButtonFollowsTheSelection) {
    TsListView& list = *Form().sListView1;
    // Index of the last row, which is selected below to show that the button hides for that row
    // too.
    const int tools = list.ItemCount() - 1;

    // -1 clears the selection; no selection, like the last row, hides the add-to-favourites
    // button.
    list.SetSelected(-1);
    EXPECT_FALSE(Form().imFavControl->isVisible());
    list.SetSelected(0);
    EXPECT_TRUE(Form().imFavControl->isVisible());
    list.SetSelected(tools);
    EXPECT_FALSE(Form().imFavControl->isVisible());

    // With the favourites shown the button follows their selection instead.
    Form().imFavControl->SetHint(u"Удалить радиостанцию из избранного"_s);
    list.SetSelected(0);
    EXPECT_FALSE(Form().imFavControl->isVisible());
}

TEST_F(MainWindowTest, ExitEndsTheMessageLoop) {
    // The exit command is queued with a zero timer so that it runs inside exec(); exec() then
    // returns the exit code 0.
    QTimer::singleShot(0, &Form(), [this] { Form().N3->trigger(); });
    EXPECT_EQ(QApplication::exec(), 0);
}

TEST_F(MainWindowTest, StatusLineClickWithoutAServerTellsSoAndSendsNothing) {
    TModalWatcher watcher;
    // The fixture's settings give no MetadataHost, so the click names that setting in a single
    // message.
    Form().Panel1Click();
    ASSERT_EQ(watcher.Seen().size(), 1u);
    EXPECT_TRUE(watcher.Seen()[0].Text.contains(u"MetadataHost"_s));
}

TEST_F(MainWindowTest, NotificationsWithBalloonsOffAreQuestionBoxes) {
    // Unchecking the balloon box makes ShowNotification fall back to modal message boxes, which
    // the watcher records.
    windows_->SettingsF->chShowBalloons->setChecked(false);
    TModalWatcher watcher;
    // 70 characters is more than the 63 that CutForTray keeps for a tray title (see the last
    // test), so the check below shows that the box gets the whole title.
    const QString title(70, u'T');
    ShowNotification(title, u"Не удалось загрузить список станций"_s, 3, 3000);
    ShowNotification(u"Volnar"_s, u"Сейчас играет: Radio"_s, 2, 3000);

    ASSERT_EQ(watcher.Seen().size(), 2u);
    // The message box has room for the whole title; only the tray cuts it.
    EXPECT_EQ(watcher.Seen()[0].Title, title);
    EXPECT_EQ(watcher.Seen()[0].Text, u"Не удалось загрузить список станций"_s);
    EXPECT_EQ(watcher.Seen()[0].Icon, QMessageBox::Question);
    // Both the error (type 3) and the information (type 2) notifications come out with the
    // question icon.
    EXPECT_EQ(watcher.Seen()[1].Icon, QMessageBox::Question);
}

TEST_F(MainWindowTest, NotificationsWithBalloonsOnNeverBlock) {
    // Balloons are on by default in the fixture; the balloon path shows no modal box, so the
    // watcher sees nothing.
    ASSERT_TRUE(windows_->SettingsF->chShowBalloons->isChecked());
    TModalWatcher watcher;
    ShowNotification(u"Volnar"_s, u"Список радиостанций обновлен"_s, 0, 2000);
    EXPECT_TRUE(watcher.Seen().empty());
}

TEST_F(MainWindowTest, AFailureNoHandlerDealsWithEndsInTheErrorReport) {
    TModalWatcher watcher;
    bool after = false;
    // The exception leaves a slot called from the event loop; the second timer firing afterwards
    // shows that the loop keeps running after the failure.
    QTimer::singleShot(0, &Form(), [] { throw std::runtime_error("Сбой в обработчике"); });
    QTimer::singleShot(20, &Form(), [&after] { after = true; });
    // WaitForMoreEvents blocks until events arrive, so the loop sleeps between timers until the 20
    // ms one has set the flag.
    while (!after) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    // One report, critical, with exactly the exception's text.
    EXPECT_EQ(watcher.Texts(), QStringList{u"Сбой в обработчике"_s});
    EXPECT_EQ(watcher.Seen()[0].Icon, QMessageBox::Critical);
}

// A downloaded list is outside text: markup in its fields reaches the error report as the
// characters it is, never as a heading, a link or a picture.
TEST_F(MainWindowTest, TheErrorReportShowsAListsMarkupAsText) {
    // A group field full of markup: a heading, a link and an image.
    const QString group =
        u"<h1>Заголовок</h1><a href=\"http://x/\">ссылка</a><img src=\"y.png\">"_s;
    // One station line in the list format name=address¦group¦0¦ followed by CRLF; the markup sits
    // in the group field.
    WriteHomeFile(u"Hostile.dat"_s,
                  (u"Радио=http://127.0.0.1:1/live¦"_s + group + u"¦0¦\r\n"_s).toUtf8());
    QString error;
    try {
        Form().Catalogue->LoadStationList(TestHome() + u"Hostile.dat"_s, true);
    } catch (const StationListError& e) {
        // what() is a UTF-8 byte string, so it is decoded back into a QString before the search
        // for the group text.
        error = QString::fromUtf8(e.what());
    }
    ASSERT_TRUE(error.contains(group)) << error.toStdString();
    TModalWatcher watcher;
    // The report is raised from the event loop, as it would be after a failure there, and the
    // watcher waits for it with SpinUntil.
    QTimer::singleShot(0, &Form(), [error] { ShowErrorReport(error); });
    ASSERT_TRUE(SpinUntil([&] { return !watcher.Seen().empty(); }));
    EXPECT_EQ(watcher.Seen()[0].Text, error);
    // Comparing Text to the raw error string and checking that RichText is false shows that the
    // box treats the markup as plain characters.
    EXPECT_FALSE(watcher.Seen()[0].RichText);
}

TEST(TrayTextTest, TitlesAndTextsAreCutToTheTrayLimits) {
    // The limits as the numbers show them: a title keeps at most 63 characters and a text 255; a
    // string already at the limit comes back unchanged.
    EXPECT_EQ(CutForTray(QString(70, u'x'), TrayTitleLimit), QString(63, u'x'));
    EXPECT_EQ(CutForTray(QString(63, u'x'), TrayTitleLimit), QString(63, u'x'));
    EXPECT_EQ(CutForTray(QString(300, u'я'), TrayTextLimit), QString(255, u'я'));
    // A character outside the basic plane is never cut in half.
    const QString emoji = QString(62, u'x') + QString::fromUtf8("\xF0\x9F\x93\xBB") + u'y';
    EXPECT_EQ(CutForTray(emoji, TrayTitleLimit), QString(62, u'x'));
}

}  // namespace
