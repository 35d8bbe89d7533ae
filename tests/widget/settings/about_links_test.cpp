// The About box with its station counts after each kind of start and after an automatic
// removal, and the help menu's web pages from settings.ini, greyed without an http address.
#include <gtest/gtest.h>

#include "app/MainForm.h"
#include "app/ProgramState.h"
#include "catalogue/BuiltinCatalogue.h"
#include "catalogue/StationListView.h"
#include "platform/os/IniFile.h"
#include "platform/wmp/WindowsMediaPlayer.h"
#include "playback/PlayerState.h"
#include "settings/WebLinks.h"
#include "support/HttpServer.h"
#include "support/QtPrinters.h"
#include "support/ShellFixture.h"

using namespace Qt::StringLiterals;

namespace {

// Settings every test here starts from: balloons and update checks off. Each test appends its own
// DownloadStations line and any further sections.
const QByteArray kQuietSettings = "[Main]\r\nShowBalloons=0\r\nCheckUpdates=0\r\n";

// Builds the text the About box should show. For example, AboutBox(2, 2, contact) reads "Рабочих
// радиостанций: 2 из 2" followed by the contact lines after an empty line.
QString AboutBox(int working, int loaded, const QString& contact) {
    return u"Volnar 1.5.3 Build 91\n\nРабочих радиостанций: %1 из %2\n\n%3"_s.arg(
        QString::number(working), QString::number(loaded), contact);
}

// Linear search over captions that returns the first match, or -1 when none matches. The tests use
// it to find a command entry and to see that a station is gone (a result below 0).
int IndexOf(const TsListView& list, const QString& caption) {
    for (int i = 0; i < list.ItemCount(); ++i) {
        if (list.Item(i).Caption == caption) {
            return i;
        }
    }
    return -1;
}

class AboutTest : public ShellTest {
protected:
    TForm1& Form() { return *windows_->Form1; }
    // settings.ini is written before the windows are created, so the windows read it as they
    // start.
    void Start(const QByteArray& settings) {
        WriteHomeFile(u"settings.ini"_s, settings);
        CreateWindows();
        ShowMainWindow();
    }
    // The About box as the user sees it, from the list's command as from the menu.
    TSeenMessage About() {
        // Exactly one modal box is expected. If none appeared, an empty TSeenMessage is returned,
        // so the callers' checks fail instead of reading past an empty list.
        TModalWatcher watcher;
        Form().sListView1->SetSelected(IndexOf(*Form().sListView1, u"О программе"_s));
        Form().sListView1DblClick(Form().sListView1);
        EXPECT_EQ(watcher.Seen().size(), 1u);
        return watcher.Seen().empty() ? TSeenMessage{} : watcher.Seen().front();
    }
};

TEST_F(AboutTest, BuiltInCatalogueCountsAndAnAutomaticRemovalLowersTheWorkingCount) {
    const int builtin = static_cast<int>(BuiltinStations().size());
    Start(kQuietSettings + "DownloadStations=0\r\n");
    const TSeenMessage about = About();
    EXPECT_EQ(about.Title, u"О программе"_s);
    EXPECT_EQ(about.Icon, QMessageBox::Information);
    EXPECT_EQ(about.Text, AboutBox(builtin, builtin, DefaultContactLines));

    // A station that never answers is removed when the connect time is up.
    HttpServer server;
    ASSERT_TRUE(server.IsRunning());
    TForm1& form = Form();
    const QString name = form.sListView1->Item(0).Caption;
    CurrentStationAddress = server.Url(u"/fault/hang"_s);
    form.WMP->setURL(CurrentStationAddress);
    CurrentStationList = form.sListView1;
    CurrentStationName = name;
    CurrentStationIndex = 0;
    form.TimerAutoDelete->SetInterval(20);
    {
        // The watcher stays in scope while the timer runs, so any box raised by the removal is
        // caught here and not by About().
        TModalWatcher watcher;
        form.TimerAutoDelete->SetEnabled(true);
        ASSERT_TRUE(SpinUntil([&] { return IndexOf(*form.sListView1, name) < 0; }));
    }
    // Only the working count drops. The loaded count stays at the size of the built-in catalogue.
    EXPECT_EQ(About().Text, AboutBox(builtin - 1, builtin, DefaultContactLines));
}

TEST_F(AboutTest, HiddenStationsCountOnlyAgainstTheBuiltInCatalogue) {
    const int builtin = static_cast<int>(BuiltinStations().size());
    // Hiding the first built-in station lowers the working count by one, but not the loaded count.
    WriteHomeFile(u"HideStations.ini"_s, (BuiltinStations().front().Caption + u"\r\n"_s).toUtf8());
    Start(kQuietSettings + "DownloadStations=0\r\n");
    EXPECT_EQ(About().Text, AboutBox(builtin - 1, builtin, DefaultContactLines));
}

TEST_F(AboutTest, ADownloadedListCountsWithoutItsHiddenStations) {
    HttpServer server;
    ASSERT_TRUE(server.IsRunning());
    // Three downloaded entries, A, B and C, with B named in HideStations.ini. The loaded count of
    // 2 and the About text "2 of 2" show that the hidden station counts in neither number.
    ASSERT_TRUE(server.AddFile(u"files/updates/VolnarStations.dat"_s,
                               "A=http://127.0.0.1:9/a\xA6"
                               "0\xA6"
                               "0\xA6\r\n"
                               "B=http://127.0.0.1:9/b\xA6"
                               "0\xA6"
                               "0\xA6\r\n"
                               "C=http://127.0.0.1:9/c\xA6"
                               "1\xA6"
                               "0\xA6\r\n"));
    WriteHomeFile(u"HideStations.ini"_s, "B\r\n");
    {
        // With DownloadStations=1, the start fetches the list from UpdateHost, and the update
        // notice appears while this watcher is in scope.
        const TModalWatcher updated;  // "Список радиостанций обновлен"
        Start(kQuietSettings +
              "DownloadStations=1\r\n[Server]\r\nUpdateHost=" + server.BaseUrl().toUtf8() + "\r\n");
    }
    ASSERT_EQ(LoadedStationCount, 2);
    EXPECT_EQ(About().Text, AboutBox(2, 2, DefaultContactLines));
}

// The addresses come from settings.ini and go back to it; what has no http address is greyed.
// (That an address reaches the desktop's browser is seen by the test of the real program under
// X, where Qt hands it to xdg-open.)
using LinksTest = AboutTest;

TEST_F(LinksTest, AddressesComeFromTheSettingsAndWhatIsNoWebAddressIsGreyed) {
    Start(kQuietSettings +
          "DownloadStations=0\r\n[Links]\r\nSite=https://127.0.0.1/site?a=1&b='2'\r\n"
          "Discussion=file:///etc/passwd\r\nRingtones=http://127.0.0.1:9/tones\r\n"
          "Contact=Первая строка\\nВторая строка\r\n");
    TForm1& form = Form();
    EXPECT_TRUE(form.N5->isEnabled());
    EXPECT_TRUE(form.N8->isEnabled());
    EXPECT_FALSE(form.N12->isEnabled()) << "not an http address";
    EXPECT_FALSE(form.AddStation->isEnabled()) << "no address";
    EXPECT_TRUE(form.sListView1->CommandDimmed(u"Добавить радиостанцию"_s));
    EXPECT_TRUE(form.N4->isEnabled());

    EXPECT_FALSE(IsWebAddress(u"file:///etc/passwd"_s));
    EXPECT_FALSE(OpenWebLink(u"file:///etc/passwd"_s)) << "only http and https are opened";
    EXPECT_FALSE(OpenWebLink(u"javascript:alert(1)"_s));

    // The list's command, greyed, says why it does nothing.
    {
        TModalWatcher watcher;
        form.sListView1->SetSelected(IndexOf(*form.sListView1, u"Добавить радиостанцию"_s));
        form.sListView1DblClick(form.sListView1);
        EXPECT_EQ(watcher.Texts(),
                  QStringList{u"Адрес страницы \"Добавить радиостанцию\" не задан (settings.ini, "
                              u"раздел [Links], ключ AddStation)."_s});
    }

    // The list holds six command entries besides the stations, so subtracting 6 leaves the station
    // count.
    const int stations = form.sListView1->ItemCount() - 6;
    EXPECT_EQ(About().Text, AboutBox(stations, stations, u"Первая строка\nВторая строка"_s));

    DestroyWindows();
    // The file is read after the windows are gone. Each key must come back exactly as given,
    // escapes included. AddStation reads as empty rather than the "unset" default, so the key is
    // written even though it was absent before.
    const TIniFile ini(TestHome() + u"settings.ini"_s);
    EXPECT_EQ(ini.ReadString(u"Links"_s, u"Contact"_s, {}), u"Первая строка\\nВторая строка"_s);
    EXPECT_EQ(ini.ReadString(u"Links"_s, u"Site"_s, {}), u"https://127.0.0.1/site?a=1&b='2'"_s);
    EXPECT_EQ(ini.ReadString(u"Links"_s, u"Discussion"_s, {}), u"file:///etc/passwd"_s);
    EXPECT_EQ(ini.ReadString(u"Links"_s, u"AddStation"_s, {u"unset"_s}), QString());
}

}  // namespace
