// The station list download at start and on command, and the status line's request, against a
// real HTTP server on 127.0.0.1.
#include <gtest/gtest.h>
#include <QDir>
#include <QFileInfo>

#include "app/MainForm.h"
#include "app/ProgramState.h"
#include "catalogue/BuiltinCatalogue.h"
#include "catalogue/StationListUpdate.h"
#include "catalogue/StationListView.h"
#include "settings/SettingsForm.h"
#include "support/HttpServer.h"
#include "support/QtPrinters.h"
#include "support/ShellFixture.h"

using namespace Qt::StringLiterals;

namespace {

// kListPath is the path as the server sees and counts requests for it, with its leading slash;
// kListFile is the same place in the relative form that the server's AddFile takes.
const QString kListPath = u"/files/updates/VolnarStations.dat"_s;
const QString kListFile = u"files/updates/VolnarStations.dat"_s;
// These are the exact texts of the notices shown after an update that succeeded and one that
// failed; tests compare whole message box texts with them.
const QString kUpdated = u"Список радиостанций обновлен"_s;
const QString kFailed = u"Не удалось загрузить список станций"_s;

// Windows-1251 as the catalogue files come: "¦" is byte 0xA6.
const QByteArray kThreeStations =
    "Alpha FM=http://127.0.0.1:9/alpha\xA6"
    "0\xA6"
    "0\xA6\r\n"
    "Beta=http://127.0.0.1:9/beta?x=1&y=2\xA6"
    "0\xA6"
    "5\xA6 ignored\r\n"
    "Gamma=http://127.0.0.1:9/gamma\xA6"
    "3\xA6"
    "0\xA6\r\n";

// Each test points the settings at the local server, starts the windows, and then reads the main
// list view. Shared fixtures such as HttpServer and windows_ come from here and from ShellTest.
class StationListUpdateTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // Every test needs the server; stopping here keeps a server that failed to start from
        // looking like a run of 404 answers.
        ASSERT_TRUE(server_.IsRunning());
    }

    // Settings with the server, notifications as message boxes so that they can be read.
    void WriteSettings(const QString& updateHost, bool download = true) {
        // UpdateHost is written as given, so an empty QString leaves no update server configured.
        // MetadataHost always points at the local server, which the status line tests need.
        WriteHomeFile(
            u"settings.ini"_s,
            "[Main]\r\nShowBalloons=0\r\nDownloadStations=" + QByteArray(download ? "1" : "0") +
                "\r\n[Server]\r\nUpdateHost=" + updateHost.toUtf8() +
                "\r\nMetadataHost=" + server_.BaseUrl().toUtf8() + "\r\n");
    }

    // When DownloadStations=1, the download at start finishes inside Start, because the tests
    // check its results on the next line.
    void Start() {
        CreateWindows();
        ShowMainWindow();
    }

    // Gives the captions in list order, station items and command items together; the tests take
    // the first captions as the stations.
    QStringList Captions() const {
        QStringList captions;
        const TsListView& list = *windows_->Form1->sListView1;
        for (int i = 0; i < list.ItemCount(); ++i) {
            captions << list.Item(i).Caption;
        }
        return captions;
    }

    // Counts the items that are not stations. Every test expects 6, which shows that reloading the
    // list neither drops nor repeats the command items.
    int CommandItems() const {
        const TsListView& list = *windows_->Form1->sListView1;
        int count = 0;
        for (int i = 0; i < list.ItemCount(); ++i) {
            count += list.Item(i).IsStation() ? 0 : 1;
        }
        return count;
    }

    HttpServer server_;
};

// Gamma is hidden through HideStations.ini, so two of the three downloaded stations are shown.
TEST_F(StationListUpdateTest, StartWithAReachableServerShowsTheDownloadedStations) {
    ASSERT_TRUE(server_.AddFile(kListFile, kThreeStations));
    WriteHomeFile(u"HideStations.ini"_s, "Gamma\r\n");
    WriteSettings(server_.BaseUrl() + u'/');
    TModalWatcher watcher;

    Start();

    EXPECT_EQ(server_.RequestCount(kListPath), 2);
    EXPECT_EQ(watcher.Texts(), QStringList{kUpdated});
    EXPECT_EQ(ReadHomeFile(u"Stations.dat"_s), kThreeStations);
    const QStringList captions = Captions();
    // 2 shown stations plus the 6 command items.
    ASSERT_EQ(captions.size(), 2 + 6);
    EXPECT_EQ(captions.mid(0, 2), (QStringList{u"Alpha FM"_s, u"Beta"_s}));
    EXPECT_EQ(CommandItems(), 6);
    const TsListView& list = *windows_->Form1->sListView1;
    // The URL keeps its query with "&" intact, and the text after Beta's last separator does not
    // show up in SubItems.
    EXPECT_EQ(list.Item(1).SubItems, QStringList{u"http://127.0.0.1:9/beta?x=1&y=2"_s});
    EXPECT_EQ(list.Group(0).Header, u"Россия (2)"_s);
    // The second field chooses the group: Alpha and Beta carry 0, giving "(2)" in group 0, and
    // Gamma carries 3. Group 3 still counts one station although Gamma is hidden and missing from
    // the captions.
    EXPECT_EQ(list.Group(3).Header, u"США (1)"_s);
    // 3 downloaded stations minus hidden Gamma gives 2.
    EXPECT_EQ(LoadedStationCount, 2);
    EXPECT_EQ(windows_->Form1->Panel1->text(), u"Volnar 1.5.3"_s);
}

// Two failing hosts are tried: the server, which has no list and answers 404, and a port where
// nothing listens. Neither may show a message or write Stations.dat.
TEST_F(StationListUpdateTest, StartFallsBackToTheBuiltInListSilently) {
    const QString unreachable = u"http://127.0.0.1:"_s + QString::number(UnusedLocalPort());
    // Each pass clears the home folder and destroys the windows, so the second start begins like
    // the first.
    for (const QString& host : {server_.BaseUrl(), unreachable}) {
        SCOPED_TRACE(host.toStdString());
        ClearTestHome();
        WriteSettings(host);  // the server has no list: 404
        TModalWatcher watcher;
        Start();

        EXPECT_TRUE(watcher.Seen().empty());
        EXPECT_FALSE(QFileInfo::exists(TestHome() + u"Stations.dat"_s));
        EXPECT_EQ(LoadedStationCount, static_cast<int>(BuiltinStations().size()));
        EXPECT_EQ(Captions().size(), LoadedStationCount + 6);
        EXPECT_EQ(CommandItems(), 6);
        DestroyWindows();
    }
    // Only the first host reaches the server, and that start asks for the list once.
    EXPECT_EQ(server_.RequestCount(kListPath), 1);
}

TEST_F(StationListUpdateTest, DownloadSwitchedOffAsksNothing) {
    ASSERT_TRUE(server_.AddFile(kListFile, kThreeStations));
    WriteSettings(server_.BaseUrl(), false);
    Start();
    EXPECT_EQ(server_.RequestCount(kListPath), 0);
    // With the download switched off, the built-in stations plus the 6 commands make up the list.
    EXPECT_EQ(Captions().size(), static_cast<qsizetype>(BuiltinStations().size()) + 6);
}

TEST_F(StationListUpdateTest, MalformedListIsReportedByLineAndTheListKeepsItsItems) {
    ASSERT_TRUE(server_.AddFile(kListFile,
                                "Alpha FM=http://127.0.0.1:9/a\xA6"
                                "0\xA6"
                                "0\xA6\r\n"
                                "Broken line without separators\r\n"));
    WriteSettings(server_.BaseUrl());
    TModalWatcher watcher;

    Start();

    ASSERT_EQ(watcher.Seen().size(), 1u);
    EXPECT_TRUE(watcher.Seen()[0].Text.contains(u"строке 2"_s))
        << watcher.Seen()[0].Text.toStdString();
    EXPECT_FALSE(Captions().contains(u"Alpha FM"_s));
    // The built-in list stays and is made ready as at any start without a download.
    EXPECT_EQ(LoadedStationCount, static_cast<int>(BuiltinStations().size()));
    EXPECT_EQ(CommandItems(), 6);
    EXPECT_FALSE(QFileInfo::exists(TestHome() + u"Stations.dat"_s));
}

// The program's own temporary files in its folder (".<name>.<random>.tmp").
QStringList Temporaries() {
    // QDir::Hidden is needed because the names start with a dot.
    return QDir(TestHome()).entryList({u".*.tmp"_s}, QDir::Files | QDir::Hidden);
}

// A 200 answer whose body is no station list never replaces the good list kept from before,
// neither in the file nor in the window.
TEST_F(StationListUpdateTest, BadListKeepsTheGoodFileAndTheList) {
    const struct {
        const char* name;
        QByteArray body;
    } kBadBodies[] = {
        {"empty", QByteArray()},
        {"blank lines", "\r\n\r\n"},
        {"binary", QByteArray("\x00\x01\xff\xfe\x89PNG\r\n\x1a\n\x00\x00", 14)},
        {"html", "<html><body><h1>502 Bad Gateway</h1></body></html>\r\n"},
        {"malformed", kThreeStations + "Broken line without separators\r\n"},
        {"cut in a line", kThreeStations.left(kThreeStations.size() - 7)},
        {"group out of range",
         "Delta=http://127.0.0.1:9/d\xA6"
         "99\xA6"
         "0\xA6\r\n"},
    };
    // The download at start is off, so the command alone loads the good list. Its notice goes to a
    // watcher of its own and is left out of the counts below.
    WriteSettings(server_.BaseUrl(), false);
    Start();
    ASSERT_TRUE(server_.AddFile(kListFile, kThreeStations));
    {
        const TModalWatcher acknowledged;
        ASSERT_TRUE(UpdateStationListClick());
    }
    const QStringList good = Captions();

    for (const auto& bad : kBadBodies) {
        SCOPED_TRACE(bad.name);
        ASSERT_TRUE(server_.AddFile(kListFile, bad.body));
        TModalWatcher watcher;

        EXPECT_FALSE(UpdateStationListClick());

        // The first message is about Stations.dat, the second is the general failure notice.
        ASSERT_EQ(watcher.Seen().size(), 2u) << watcher.Texts().join(u" | "_s).toStdString();
        EXPECT_TRUE(watcher.Seen()[0].Text.contains(u"Stations.dat"_s))
            << watcher.Seen()[0].Text.toStdString();
        EXPECT_EQ(watcher.Seen()[1].Text, kFailed);
        // After each bad body, Stations.dat still holds the good list, the captions are unchanged
        // and no temporary file is left behind.
        EXPECT_EQ(ReadHomeFile(u"Stations.dat"_s), kThreeStations);
        EXPECT_EQ(Captions(), good);
        EXPECT_EQ(Temporaries(), QStringList());
    }
}

// A Stations.dat left by an earlier start survives an empty download at start, and the list shown
// is the built-in one.
TEST_F(StationListUpdateTest, BadListAtStartKeepsTheFileOfTheLastStart) {
    WriteHomeFile(u"Stations.dat"_s, kThreeStations);
    ASSERT_TRUE(server_.AddFile(kListFile, QByteArray()));
    WriteSettings(server_.BaseUrl());
    TModalWatcher watcher;

    Start();

    EXPECT_EQ(ReadHomeFile(u"Stations.dat"_s), kThreeStations);
    EXPECT_EQ(Temporaries(), QStringList());
    EXPECT_EQ(LoadedStationCount, static_cast<int>(BuiltinStations().size()));
}

// The action's trigger and the click each load a list; the second list replaces the first
// entirely, with 1 + 6 captions and not 3 + 1 + 12.
TEST_F(StationListUpdateTest, CommandTwiceLeavesTheSecondListWithOneSetOfCommands) {
    WriteSettings(server_.BaseUrl(), false);
    Start();
    TModalWatcher watcher;

    ASSERT_TRUE(server_.AddFile(kListFile, kThreeStations));
    windows_->Form1->UpdateStationList->trigger();
    ASSERT_TRUE(server_.AddFile(kListFile,
                                "Delta=http://127.0.0.1:9/d\xA6"
                                "1\xA6"
                                "0\xA6\r\n"));
    EXPECT_TRUE(UpdateStationListClick());

    EXPECT_EQ(watcher.Texts(), (QStringList{kUpdated, kUpdated}));
    const QStringList captions = Captions();
    ASSERT_EQ(captions.size(), 1 + 6);
    EXPECT_EQ(captions.first(), u"Delta"_s);
    EXPECT_EQ(CommandItems(), 6);
    // Delta's group field is 1, so group 1 counts one station.
    EXPECT_EQ(windows_->Form1->sListView1->Group(1).Header, u"Украина (1)"_s);
}

TEST_F(StationListUpdateTest, CommandThatCannotDownloadChangesNothing) {
    WriteSettings(server_.BaseUrl(), false);
    Start();
    const QStringList before = Captions();
    TModalWatcher watcher;

    // The server has no list yet, so the click returns false.
    EXPECT_FALSE(UpdateStationListClick());  // 404

    EXPECT_EQ(watcher.Texts(), QStringList{kFailed});
    EXPECT_EQ(Captions(), before);
    EXPECT_FALSE(QFileInfo::exists(TestHome() + u"Stations.dat"_s));
}

// With an empty UpdateHost, the command fails with the failure notice only.
TEST_F(StationListUpdateTest, CommandWithoutAConfiguredServerFailsAtOnce) {
    WriteSettings(QString(), false);
    Start();
    TModalWatcher watcher;
    EXPECT_FALSE(UpdateStationListClick());
    EXPECT_EQ(watcher.Texts(), QStringList{kFailed});
}

// The fixture is reused for the status line, whose request goes to MetadataHost.
class StatusLineRequestTest : public StationListUpdateTest {};

TEST_F(StatusLineRequestTest, OneRequestAndItsBodyShownAsText) {
    const QByteArray body = "<b>Metadata update successful</b>";
    ASSERT_TRUE(server_.AddFile(u"admin/metadata"_s, body));
    WriteSettings(QString(), false);
    Start();
    TModalWatcher watcher;

    windows_->Form1->Panel1Click();

    EXPECT_EQ(server_.RequestCount(u"/admin/metadata"_s), 1);
    // Exactly one request is sent, with mode, mount and song in this order.
    EXPECT_EQ(server_.LastQuery(u"/admin/metadata"_s),
              std::optional<QString>(u"mode=updinfo&mount=THE_MOUNTPOINT&song=THE_SONG"_s));
    ASSERT_EQ(watcher.Seen().size(), 1u);
    // The body is shown verbatim, markup included.
    EXPECT_EQ(watcher.Seen()[0].Text, QString::fromUtf8(body));
}

TEST_F(StatusLineRequestTest, FailedRequestGoesToTheErrorReport) {
    WriteSettings(QString(), false);
    Start();
    TModalWatcher watcher;

    windows_->Form1->Panel1Click();  // 404

    EXPECT_EQ(server_.RequestCount(u"/admin/metadata"_s), 1);
    ASSERT_EQ(watcher.Seen().size(), 1u);
    EXPECT_FALSE(watcher.Seen()[0].Text.isEmpty());
    // A failed request shows one critical message box with a non-empty text.
    EXPECT_EQ(watcher.Seen()[0].Icon, QMessageBox::Critical);
}

}  // namespace
