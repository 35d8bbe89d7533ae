// "settings.ini" at start and at the end, and the settings dialog.
#include <gtest/gtest.h>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QSlider>
#include <QTabWidget>

#include "app/MainForm.h"
#include "catalogue/StationListView.h"
#include "platform/os/IniFile.h"
#include "settings/ExtraSettingsPage.h"
#include "settings/SettingsForm.h"
#include "playback/Player.h"
#include "support/HttpServer.h"
#include "support/QtPrinters.h"
#include "support/ShellFixture.h"

using namespace Qt::StringLiterals;

namespace {

// The lines of a file without blank ones.
QStringList Lines(const QByteArray& bytes) {
    // The files are written with CRLF; splitting on it leaves an empty string after the last line
    // ending, and removeAll drops that along with any blank lines.
    QStringList lines = QString::fromUtf8(bytes).split(u"\r\n"_s);
    lines.removeAll(QString());
    return lines;
}

// The full geometry of the primary screen, not the part left free by panels; the centring tests
// below divide this size.
QSize ScreenSize() {
    return QGuiApplication::primaryScreen()->geometry().size();
}

// Base for tests that control what settings.ini holds at start, so each test calls Start itself
// instead of the fixture doing it.
class SettingsFileTest : public ShellTest {
protected:
    void Start(const QByteArray* settings) {
        // A null pointer means that no file is written: a first start. A pointer to an empty array
        // still writes an empty file, and the tests show that these two cases differ.
        if (settings != nullptr) {
            WriteHomeFile(u"settings.ini"_s, *settings);
        }
        CreateWindows();
        ShowMainWindow();
    }
    TForm1& Form() { return *windows_->Form1; }
    TSettingsF& Settings() { return *windows_->SettingsF; }
};

TEST_F(SettingsFileTest, FirstStartKeepsTheDesignAndWritesAFileInTheKnownOrder) {
    // The designed place (246, 682) lies off this screen: the window is centred on it instead.
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // The test only makes sense if (246, 682) with a 304-pixel height would run off the bottom:
    // the bottom of the free area must lie below 682 + 304 = 986.
    ASSERT_LT(available.bottom(), 682 + 304);
    // Integer centring in the free area: with a 1080-pixel-high area at top 0, (1080 - 304) / 2 =
    // 388.
    const QPoint centred(available.left() + (available.width() - 264) / 2,
                         available.top() + (available.height() - 304) / 2);
    Start(nullptr);

    // With no file at all the auto-hide interval is 12 s; an empty file gives 10 s instead (see
    // the test below).
    EXPECT_EQ(Form().TimerAutoDelete->Interval(), 12000);
    EXPECT_EQ(Form().TrackBar1->value(), 100);
    EXPECT_EQ(Settings().eChangeVolumeValue->value(), 10);
    for (const QCheckBox* box :
         {Settings().chFBHotKeys, Settings().chShowBalloons, Settings().chCheckUpdates,
          Settings().chDownloadStations, Settings().chSaveVolume, Settings().chGroupStations}) {
        EXPECT_TRUE(box->isChecked()) << box->objectName().toStdString();
    }
    EXPECT_EQ(Form().size(), QSize(264, 304));
    EXPECT_EQ(Form().geometry().topLeft(), centred);

    Settings().show();
    // The dialog takes the value from the timer when it is shown: 12000 ms appears as 12.
    EXPECT_EQ(Settings().eAutoHideInterval->value(), 12);
    Settings().hide();

    // The file is only written at the end. The comparison is on whole lines in order, so a new
    // key, a moved key or a renamed section fails it.
    DestroyWindows();
    EXPECT_EQ(Lines(ReadHomeFile(u"settings.ini"_s)),
              (QStringList{u"[Main]"_s,          u"AutoDeleteTime=12"_s,  u"FBHotKeys=1"_s,
                           u"ShowBalloons=1"_s,  u"CheckUpdates=1"_s,     u"DownloadStations=1"_s,
                           u"SaveVolume=1"_s,    u"Volume=100"_s,         u"ChangeVolumeValue=10"_s,
                           u"GroupStations=1"_s, u"[Window]"_s,           u"Height=304"_s,
                           u"Width=264"_s,       u"Left="_s + QString::number(centred.x()),
                           u"Top="_s + QString::number(centred.y()),
                           u"[Server]"_s,        u"UpdateHost="_s,        u"MetadataHost="_s,
                           u"UpdatePublicKey="_s, u"DirectoryHost="_s,    u"DirectoryPerCountry=40"_s,
                           u"DirectoryClicks=1"_s, u"[Extra]"_s,         u"ReconnectAttempts=5"_s,
                           u"NotifyTitles=0"_s,  u"HistorySize=200"_s,    u"ResumeLastStation=0"_s,
                           u"LastStation="_s,    u"[Links]"_s,         u"AddStation="_s,        u"Site="_s,
                           u"Discussion="_s,     u"Ringtones="_s,
                           u"Contact=Volnar — свободный проигрыватель интернет-радио."_s}));
}

TEST_F(SettingsFileTest, ExtrasReachTheSecondPageAndGoBackToTheirSection) {
    const QByteArray file =
        "[Extra]\r\nReconnectAttempts=2\r\nNotifyTitles=1\r\nHistorySize=99999\r\n"
        "ResumeLastStation=1\r\nLastStation=Радио Один\r\n";
    Start(&file);
    ASSERT_NE(ExtraSettings, nullptr);
    EXPECT_TRUE(ExtraSettings->chNotifyTitles->isChecked());
    // Kept within what the page offers.
    EXPECT_EQ(ExtraSettings->eHistorySize->value(), TExtraSettingsPage::MaxHistorySize);
    EXPECT_TRUE(ExtraSettings->chResumeLastStation->isChecked());
    EXPECT_EQ(ExtraSettings->chNotifyTitles->text(), u"Уведомлять о смене песни"_s);
    EXPECT_EQ(ExtraSettings->chResumeLastStation->text(),
              u"Включать при запуске последнюю радиостанцию"_s);

    ExtraSettings->chNotifyTitles->setChecked(false);
    ExtraSettings->eHistorySize->setValue(0);
    // Nothing plays at the end: no station to start next time.
    DestroyWindows();
    const QStringList lines = Lines(ReadHomeFile(u"settings.ini"_s));
    // The [Extra] section is found by its heading, and its six lines are compared in order, so
    // that other sections do not affect the check.
    const qsizetype extra = lines.indexOf(u"[Extra]"_s);
    ASSERT_GE(extra, 0);
    EXPECT_EQ(lines.mid(extra, 6),
              (QStringList{u"[Extra]"_s, u"ReconnectAttempts=2"_s, u"NotifyTitles=0"_s,
                           u"HistorySize=0"_s, u"ResumeLastStation=1"_s, u"LastStation="_s}));
}

TEST_F(SettingsFileTest, TheLastStationStartsAgainOnlyWhenAskedForAndStillThere) {
    // A port on which nothing listens: the test only checks which address the engine was given,
    // not whether the stream plays.
    const QString address = u"http://127.0.0.1:%1/favourite.mp3"_s.arg(UnusedLocalPort());
    const struct {
        const char* what;
        QByteArray extra;
        QStringList arguments;
        QString started;
    } cases[] = {
        {"on, a favourite", "ResumeLastStation=1\r\nLastStation=Моя волна\r\n", {}, address},
        {"off", "ResumeLastStation=0\r\nLastStation=Моя волна\r\n", {}, QString()},
        {"on, a station that is gone", "ResumeLastStation=1\r\nLastStation=Нет такой\r\n", {},
         QString()},
        {"on, but another station given", "ResumeLastStation=1\r\nLastStation=Моя волна\r\n",
         {u"-play"_s, u"Нет такой"_s}, QString()},
    };
    // Each case builds and destroys a full set of windows in turn, with one favourite, "Моя
    // волна", at that address.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Needed because DestroyWindows at the end of the previous case wrote its own
        // settings.ini.
        ClearTestHome();
        WriteHomeFile(u"Favorites.dat"_s, (u"Моя волна="_s + address + u"¦0¦0¦\r\n"_s).toUtf8());
        WriteHomeFile(u"settings.ini"_s, "[Main]\r\nDownloadStations=0\r\n[Extra]\r\n" + c.extra);
        TModalWatcher watcher;  // answers the notice of a "-play" station that is not there
        CreateWindows(c.arguments);
        ShowMainWindow();
        // An empty address means that no station was started at all: when resuming is off, when
        // the saved station no longer exists, or when "-play" asks for another station, even one
        // that is missing.
        EXPECT_EQ(Form().Player().Engine().Address(), c.started);
        DestroyWindows();
    }
}

TEST_F(SettingsFileTest, EmptyFileGivesTenSecondsAndACentredWindow) {
    const QByteArray empty;
    WriteHomeFile(u"settings.ini"_s, empty);
    CreateWindows();
    ShowMainWindow();

    EXPECT_EQ(Form().TimerAutoDelete->Interval(), 10000);
    EXPECT_EQ(Form().size(), QSize(264, 304));
    // Centred on the whole screen and truncated to an int: on a 1920-pixel-wide screen, (1920 -
    // 264) / 2.0 = 828.
    EXPECT_EQ(Form().geometry().x(), static_cast<int>((ScreenSize().width() - 264) / 2.0));
    EXPECT_EQ(Form().geometry().y(), static_cast<int>((ScreenSize().height() - 304) / 2.0));
}

TEST_F(SettingsFileTest, StoredSizeWithoutPlaceIsCentredAtThatSize) {
    // A size without Left and Top: the size is used, and the place is centred as for an empty
    // file.
    const QByteArray file = "[Window]\r\nHeight=201\r\nWidth=333\r\n";
    Start(&file);
    EXPECT_EQ(Form().size(), QSize(333, 201));
    EXPECT_EQ(Form().geometry().x(), static_cast<int>((ScreenSize().width() - 333) / 2.0));
    EXPECT_EQ(Form().geometry().y(), static_cast<int>((ScreenSize().height() - 201) / 2.0));
}

TEST_F(SettingsFileTest, StoredValuesReachTheirControls) {
    const QByteArray file =
        "[Main]\r\nVolume=0x20\r\nAutoDeleteTime=7\r\nFBHotKeys=0\r\nShowBalloons=0\r\n"
        "CheckUpdates=5\r\nDownloadStations=0\r\nSaveVolume=no\r\nChangeVolumeValue=25\r\n"
        "GroupStations=0\r\n[Window]\r\nHeight=250\r\nWidth=300\r\nLeft=12\r\nTop=34\r\n"
        "[Server]\r\nUpdateHost=http://127.0.0.1:1\r\nMetadataHost=http://127.0.0.1:2/\r\n"
        "DirectoryHost=http://127.0.0.1:3\r\nDirectoryPerCountry=7\r\nDirectoryClicks=0\r\n";
    Start(&file);

    // The value 0x20 is read as hexadecimal, so the slider shows 32.
    EXPECT_EQ(Form().TrackBar1->value(), 32);
    // The setting is in seconds: 7 becomes a 7000 ms interval.
    EXPECT_EQ(Form().TimerAutoDelete->Interval(), 7000);
    EXPECT_FALSE(Settings().chFBHotKeys->isChecked());
    EXPECT_FALSE(Settings().chShowBalloons->isChecked());
    // Any non-zero number, such as 5, counts as true.
    EXPECT_TRUE(Settings().chCheckUpdates->isChecked());
    EXPECT_FALSE(Settings().chDownloadStations->isChecked());
    EXPECT_TRUE(Settings().chSaveVolume->isChecked());  // not a number: the default
    EXPECT_EQ(Settings().eChangeVolumeValue->value(), 25);
    EXPECT_FALSE(Settings().chGroupStations->isChecked());
    // A stored 0 shows the list without country groups from the start.
    EXPECT_FALSE(Form().sListView1->GroupView());
    EXPECT_EQ(Form().geometry().size(), QSize(300, 250));
    EXPECT_EQ(Form().geometry().topLeft(), QPoint(12, 34));
    EXPECT_EQ(Settings().UpdateHost, u"http://127.0.0.1:1"_s);
    EXPECT_EQ(Settings().MetadataHost, u"http://127.0.0.1:2/"_s);
    EXPECT_EQ(Settings().DirectoryHost, u"http://127.0.0.1:3"_s);
    EXPECT_EQ(Settings().DirectoryPerCountry, 7);
    EXPECT_FALSE(Settings().DirectoryClicks);
}

TEST_F(SettingsFileTest, OutOfRangeValuesAreBroughtIntoTheirRanges) {
    // Each value lies outside its range, and each one is clamped separately.
    const QByteArray file =
        "[Main]\r\nVolume=-3000\r\nAutoDeleteTime=-4\r\nChangeVolumeValue=500\r\n"
        "[Window]\r\nHeight=1\r\nWidth=1\r\n[Server]\r\nDirectoryPerCountry=100000\r\n";
    Start(&file);
    // 100000 per country is brought down to 500.
    EXPECT_EQ(Settings().DirectoryPerCountry, 500);
    EXPECT_EQ(Form().TrackBar1->value(), 0);
    EXPECT_EQ(Form().TimerAutoDelete->Interval(), 0);
    EXPECT_EQ(Settings().eChangeVolumeValue->value(), 100);
    // A stored 1×1 window is grown to the form's minimum size.
    EXPECT_EQ(Form().size(), Form().minimumSize());
}

TEST_F(SettingsFileTest, ZeroSecondsSwitchTheAutoRemovalOff) {
    const QByteArray file = "[Main]\r\nAutoDeleteTime=0\r\n";
    Start(&file);
    // An interval of 0 switches the timer off for good: enabling it does not start it.
    Form().TimerAutoDelete->SetEnabled(true);
    EXPECT_FALSE(Form().TimerAutoDelete->IsActive());
}

TEST_F(SettingsFileTest, VolumeNotSavedKeepsTheOldLineAndOtherLinesSurvive) {
    // Besides the known keys, the file has a comment line, an unknown key in [Main] and a section
    // of its own; all of them must survive the save.
    const QByteArray file =
        "; written by hand\r\n[Main]\r\nVolume=30\r\nSaveVolume=0\r\nCustom=yes\r\n"
        "[Server]\r\nUpdateHost=http://127.0.0.1:8080\r\nMetadataHost=https://meta.example\r\n"
        "UpdatePublicKey=AAAA+/==\r\n"
        "DirectoryHost=http://127.0.0.1:9\r\nDirectoryPerCountry=12\r\nDirectoryClicks=0\r\n"
        "[Other]\r\nKey=Value\r\n";
    Start(&file);
    // The saved 30 is still read at start; SaveVolume=0 only stops the end from writing the new
    // 55.
    EXPECT_EQ(Form().TrackBar1->value(), 30);
    Form().TrackBar1->setValue(55);

    DestroyWindows();
    TIniFile ini(TestHome() + u"settings.ini"_s);
    EXPECT_EQ(ini.ReadInteger(u"Main"_s, u"Volume"_s, -1), 30);
    EXPECT_EQ(ini.ReadString(u"Main"_s, u"Custom"_s, {}), u"yes"_s);
    EXPECT_EQ(ini.ReadString(u"Other"_s, u"Key"_s, {}), u"Value"_s);
    EXPECT_EQ(ini.ReadString(u"Server"_s, u"UpdateHost"_s, {}), u"http://127.0.0.1:8080"_s);
    EXPECT_EQ(ini.ReadString(u"Server"_s, u"MetadataHost"_s, {}), u"https://meta.example"_s);
    EXPECT_EQ(ini.ReadString(u"Server"_s, u"UpdatePublicKey"_s, {}), u"AAAA+/=="_s);
    EXPECT_EQ(ini.ReadString(u"Server"_s, u"DirectoryHost"_s, {}), u"http://127.0.0.1:9"_s);
    EXPECT_EQ(ini.ReadInteger(u"Server"_s, u"DirectoryPerCountry"_s, -1), 12);
    EXPECT_FALSE(ini.ReadBool(u"Server"_s, u"DirectoryClicks"_s, true));
    // The comment line is still the first line of the file after the rewrite.
    EXPECT_TRUE(ReadHomeFile(u"settings.ini"_s).startsWith("; written by hand\r\n"));
}

// Starts with no settings file and opens the dialog before each test.
class SettingsDialogTest : public SettingsFileTest {
protected:
    void SetUp() override {
        SettingsFileTest::SetUp();
        Start(nullptr);
        Settings().show();
    }
    // Types text into a spin edit and leaves it, as the user would.
    static void TypeAndLeave(TsSpinEdit* edit, const QString& text) {
        auto* line = edit->findChild<QLineEdit*>();
        ASSERT_NE(line, nullptr);
        line->setText(text);
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(edit, &out);
    }
};

// sButton1 is the Cancel button: the check boxes take effect at once and are kept, but the typed
// interval is dropped and nothing is written to the file.
TEST_F(SettingsDialogTest, CancelKeepsBoxChangesButNotTheInterval) {
    Settings().chShowBalloons->setChecked(false);
    Settings().chGroupStations->setChecked(false);
    TypeAndLeave(Settings().eAutoHideInterval, u"30"_s);
    Settings().sButton1->click();

    EXPECT_FALSE(Settings().isVisible());
    EXPECT_FALSE(Settings().chShowBalloons->isChecked());
    // The group view follows the box at once.
    EXPECT_FALSE(Form().sListView1->GroupView());
    EXPECT_EQ(Form().TimerAutoDelete->Interval(), 12000);
    // No file existed before and Cancel writes none, so there is nothing to read.
    EXPECT_TRUE(ReadHomeFile(u"settings.ini"_s).isEmpty());

    // The next opening shows the timer's value again.
    Settings().show();
    EXPECT_EQ(Settings().eAutoHideInterval->value(), 12);

    DestroyWindows();
    TIniFile ini(TestHome() + u"settings.ini"_s);
    EXPECT_FALSE(ini.ReadBool(u"Main"_s, u"ShowBalloons"_s, true));
    EXPECT_FALSE(ini.ReadBool(u"Main"_s, u"GroupStations"_s, true));
    // At the end the check box changes are saved, while the interval stays 12 s, as before Cancel.
    EXPECT_EQ(ini.ReadInteger(u"Main"_s, u"AutoDeleteTime"_s, -1), 12);
}

TEST_F(SettingsDialogTest, OkSetsTheIntervalAndWritesTheFileAtOnce) {
    TypeAndLeave(Settings().eAutoHideInterval, u"0"_s);
    Settings().chCheckUpdates->setChecked(false);
    // sButton2 is OK: it applies the typed 0, so the timer's interval becomes 0, and it writes the
    // file at once, with no DestroyWindows before the file is read.
    Settings().sButton2->click();

    EXPECT_FALSE(Settings().isVisible());
    EXPECT_EQ(Form().TimerAutoDelete->Interval(), 0);
    TIniFile ini(TestHome() + u"settings.ini"_s);
    EXPECT_EQ(ini.ReadInteger(u"Main"_s, u"AutoDeleteTime"_s, -1), 0);
    EXPECT_FALSE(ini.ReadBool(u"Main"_s, u"CheckUpdates"_s, true));
}

TEST_F(SettingsDialogTest, SpinEditsReadTypedTextWithinTheirRanges) {
    struct Case {
        TsSpinEdit* edit;
        QString typed;
        int value;
    };
    TsSpinEdit* interval = Settings().eAutoHideInterval;  // 0..1000
    TsSpinEdit* step = Settings().eChangeVolumeValue;     // 1..100
    // Text that is empty or not a number gives the minimum; a number outside the range is clamped
    // to its nearer end; a number too long for an int gives the maximum.
    const Case cases[] = {
        {interval, u"25"_s, 25}, {interval, u""_s, 0},
        {interval, u"abc"_s, 0}, {interval, u"2000"_s, 1000},
        {interval, u"-7"_s, 0},  {interval, u"99999999999999999999"_s, 1000},
        {step, u"42"_s, 42},     {step, u"abc"_s, 1},
        {step, u""_s, 1},        {step, u"250"_s, 100},
        {step, u"0"_s, 1},
    };
    for (const Case& c : cases) {
        TypeAndLeave(c.edit, c.typed);
        EXPECT_EQ(c.edit->value(), c.value)
            << c.edit->objectName().toStdString() << " typed \"" << c.typed.toStdString() << '"';
        // After leaving the edit, its text is rewritten to the value it took, for example "abc"
        // becomes "1" in the step edit.
        EXPECT_EQ(c.edit->text(), QString::number(c.value));
    }
}

// The dialog lays out by its content (dialog_fit_test checks that every caption is whole); the
// designed sizes are its least and the designed order stands.
TEST_F(SettingsDialogTest, ControlsKeepTheDesignedOrderAndLeastSizesInTabOrder) {
    EXPECT_EQ(Settings().windowTitle(), u"Настройки"_s);
    EXPECT_GE(Settings().minimumWidth(), 387);
    EXPECT_GE(Settings().minimumHeight(), 274);
    EXPECT_EQ(Settings().chShowBalloons->geometry().left(), 24);
    EXPECT_LT(Settings().chShowBalloons->y(), Settings().chFBHotKeys->y());
    EXPECT_LT(Settings().chGroupStations->y(), Settings().sButton2->y());
    EXPECT_LT(Settings().sButton2->x(), Settings().sButton1->x());
    EXPECT_GE(Settings().eAutoHideInterval->width(), 49);
    EXPECT_GE(Settings().sButton2->width(), 75);
    // The dialog has two pages: the first holds the main controls, the second is "Дополнительно".
    const auto* pages = Settings().findChild<QTabWidget*>();
    ASSERT_NE(pages, nullptr);
    ASSERT_EQ(pages->count(), 2);
    EXPECT_EQ(pages->widget(0), Settings().chShowBalloons->parentWidget());
    EXPECT_EQ(pages->tabText(1), u"Дополнительно"_s);
    EXPECT_TRUE(Settings().sButton2->isDefault());
    EXPECT_EQ(Settings().chGroupStations->text(), u"Группировать радиостанции по странам"_s);

    const QStringList expected = {u"chFBHotKeys"_s,        u"chShowBalloons"_s,
                                  u"chCheckUpdates"_s,     u"chDownloadStations"_s,
                                  u"sButton1"_s,           u"eAutoHideInterval"_s,
                                  u"sButton2"_s,           u"chSaveVolume"_s,
                                  u"eChangeVolumeValue"_s, u"chGroupStations"_s};
    QStringList order;
    // The walk starts at chFBHotKeys and follows the focus chain, recording one name per expected
    // entry.
    QWidget* w = Settings().chFBHotKeys;
    for (int i = 0; i < expected.size(); ++i) {
        order << w->objectName();
        // Skips widgets that have no name, Qt's own "qt_" parts and widgets that cannot take
        // focus, so only the designed controls are counted.
        do {
            w = w->nextInFocusChain();
        } while (w->objectName().isEmpty() || w->objectName().startsWith(u"qt_"_s) ||
                 w->focusPolicy() == Qt::NoFocus);
    }
    EXPECT_EQ(order, expected);
}

TEST_F(SettingsDialogTest, CommandLineHelp) {
    TModalWatcher watcher;
    // Clicking the link shows the command-line help in one plain message box; the text is compared
    // whole, with its CRLF line endings.
    Settings().sWebLabel1Click();
    ASSERT_EQ(watcher.Seen().size(), 1u);
    const QString expected =
        u"Параметры командной строки:\r\n"
        u"\r\n"
        u"-dx\r\n"
        u"  В качестве плеера для воспроизведения радио будет использоватся DXAudio\r\n"
        u"\r\n"
        u"-wmp\r\n"
        u"  В качестве плеера для воспроизведения радио будет использоватся Windows Media "
        u"Player, используется по умолчанию (рекомендуется)\r\n"
        u"\r\n"
        u"-play\r\n"
        u"  При запуске воспроизводится выбранная радиостанция из списка, пример: -play "
        u"\"Europa Plus\"\r\n"
        u"\r\n"
        u"-tray\r\n"
        u"  При запуске программа сворачивается в трей\r\n"
        u"\r\n"
        u"-noicons\r\n"
        u"  Радиостанции будет отображаться обычным списком, без группировки и иконок\r\n"
        u"\r\n"
        u"-fav\r\n"
        u"  При запуске отображать список \"Избранное\""_s;
    EXPECT_EQ(watcher.Seen()[0].Text, expected);
    EXPECT_EQ(watcher.Seen()[0].Title, u"Volnar"_s);
    EXPECT_EQ(watcher.Seen()[0].Icon, QMessageBox::NoIcon);
}

}  // namespace
