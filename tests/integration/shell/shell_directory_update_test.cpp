// The station list from the open station directory, through the whole program: a stand-in of the
// directory's JSON API (tests/support/directory_routes.py over http_server.py) on 127.0.0.1 with
// recorded replies per country (tests/fixtures/directory).
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/Forms.h"
#include "app/MainForm.h"
#include "app/ProgramState.h"
#include "catalogue/BuiltinCatalogue.h"
#include "catalogue/DirectoryStations.h"
#include "catalogue/StationListUpdate.h"
#include "catalogue/StationListView.h"
#include "platform/net/Download.h"
#include "playback/Player.h"
#include "settings/SettingsForm.h"
#include "support/HttpServer.h"
#include "support/QtPrinters.h"
#include "support/ShellFixture.h"

using namespace Qt::StringLiterals;

namespace {

// The server plugin serves the directory routes from files in the server's "directory" folder.
const QString kPlugin = QStringLiteral(VOLNAR_SOURCE_DIR "/tests/support/directory_routes.py");
const QString kRecorded = QStringLiteral(VOLNAR_TEST_FIXTURES "/directory/");
const QString kUpdated = u"Список радиостанций обновлен"_s;
const QString kFailed = u"Не удалось загрузить список станций"_s;
// Twenty codes in group order. A station's group is its country's index here, so RU is group 0, US
// 3, ES 18 and JP 19.
const QStringList kCodes = {u"RU"_s, u"UA"_s, u"BY"_s, u"US"_s, u"GB"_s, u"FR"_s, u"NL"_s,
                            u"IT"_s, u"CH"_s, u"BR"_s, u"CZ"_s, u"CA"_s, u"KZ"_s, u"BE"_s,
                            u"HU"_s, u"DE"_s, u"UY"_s, u"PL"_s, u"ES"_s, u"JP"_s};

// What the recorded replies give, in list order: the stations of Россия (6 of 17 entries pass),
// США and Япония. Line layout: name=address¦group¦image¦.
const QStringList kExpectedLines = {
    u"Radio Alpha=http://127.0.0.1:9/alpha¦0¦2¦"_s,
    u"Jazz - Blues | 24/7=http://127.0.0.1:9/jazz¦0¦3¦"_s,
    u"A very long station name that goes on an=https://127.0.0.1:9/long¦0¦6¦"_s,
    u"Line Break Radio=http://127.0.0.1:9/line¦0¦1¦"_s,
    u"Query Radio=http://127.0.0.1:9/q?a=1&b=2¦0¦0¦"_s,
    u"Радио Ретро=http://127.0.0.1:9/retro¦0¦9¦"_s,
    u"Classic FM=http://127.0.0.1:9/classic¦3¦4¦"_s,
    u"News Now=https://127.0.0.1:9/news¦3¦5¦"_s,
    u"Tokyo Anime ラジオ=http://127.0.0.1:9/tokyo¦19¦0¦"_s,
};

// The stand-in: the recorded replies for RU, US and JP, an empty list for the other countries,
// and a server list naming itself and the mirrors given.
class Directory {
public:
    // Every country gets its recorded reply when one exists and "[]" otherwise. servers.json then
    // lists only this server.
    Directory() : server_(QString(), {u"--plugin"_s, kPlugin}) {
        QDir(server_.Root()).mkpath(u"directory"_s);
        for (const QString& code : kCodes) {
            QFile recorded(kRecorded + code + u".json"_s);
            Put(code + u".json"_s,
                recorded.open(QIODevice::ReadOnly) ? recorded.readAll() : QByteArray("[]"));
        }
        SetServers({});
    }

    bool IsRunning() const { return server_.IsRunning(); }
    QString BaseUrl() const { return server_.BaseUrl(); }
    const HttpServer& Server() const { return server_; }

    // ASSERT_TRUE ends only this helper, not the calling test, but the failure is still recorded.
    void Put(const QString& name, const QByteArray& bytes) const {
        ASSERT_TRUE(server_.AddFile(u"directory/"_s + name, bytes));
    }
    // Without its file a country's request fails, which the bad-reply cases use.
    void Remove(const QString& name) const {
        QFile::remove(server_.Root() + u"/directory/"_s + name);
    }
    void SetServers(const QList<const Directory*>& mirrors) const {
        QByteArray list =
            "[{\"ip\":\"127.0.0.1\",\"name\":\"127.0.0.1:" + QByteArray::number(server_.Port()) +
            "\"}";
        for (const Directory* mirror : mirrors) {
            list += ",{\"ip\":\"127.0.0.1\",\"name\":\"127.0.0.1:" +
                    QByteArray::number(mirror->server_.Port()) + "\"}";
        }
        Put(u"servers.json"_s, list + "]");
    }
    // Counts requests to the search route as a whole. The overload counts one country's path, and
    // Clicks counts reports for one station uuid.
    int Searches() const { return server_.RequestCount(u"/json/stations/search"_s); }
    int Searches(const QString& code) const { return server_.RequestCount(u"/country/"_s + code); }
    int Clicks(const QString& uuid) const { return server_.RequestCount(u"/json/url/"_s + uuid); }

private:
    HttpServer server_;
};

class DirectoryUpdateTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_TRUE(directory_.IsRunning());
        // Net limits are saved here and restored in TearDown, because a test may shorten them.
        saved_ = CurrentNetLimits();
    }
    void TearDown() override {
        SetNetLimits(saved_);
        ShellTest::TearDown();
    }

    // Writes settings.ini with CRLF lines. extra is appended after DirectoryHost, so its keys land
    // in the [Server] section.
    void WriteSettings(bool download, const QByteArray& extra = {}) {
        WriteHomeFile(
            u"settings.ini"_s,
            "[Main]\r\nShowBalloons=0\r\nDownloadStations=" + QByteArray(download ? "1" : "0") +
                "\r\n[Server]\r\nUpdateHost=\r\nDirectoryHost=" + directory_.BaseUrl().toUtf8() +
                "/\r\n" + extra);
    }

    void Start() {
        CreateWindows();
        ShowMainWindow();
    }

    const TsListView& List() const { return *windows_->Form1->sListView1; }

    // Rebuilds each station item in the Stations.dat line form so it compares with kExpectedLines.
    // Items that are not stations are skipped.
    QStringList StationLines() const {
        QStringList lines;
        for (int i = 0; i < List().ItemCount(); ++i) {
            const TListItem& item = List().Item(i);
            if (item.IsStation()) {
                lines << u"%1=%2¦%3¦%4¦"_s.arg(item.Caption, item.SubItems.join(u'|'))
                             .arg(item.GroupID)
                             .arg(item.ImageIndex);
            }
        }
        return lines;
    }

    int CommandItems() const {
        // Items that are not stations; the tests expect 6 whatever the station list holds.
        return List().ItemCount() - static_cast<int>(StationLines().size());
    }

    // Makes the kept list look fetched the given number of hours ago.
    static void AgeKeptList(int hours) {
        QByteArray kept = ReadHomeFile(u"Directory.json"_s);
        // The key with its quotes is 11 characters. indexOf gives -1 when the key is missing,
        // which makes 10, so the check below catches a kept list with no stamp.
        const qsizetype at = kept.indexOf("\"fetched\":\"") + 11;
        ASSERT_GT(at, 10);
        const QByteArray old =
            QDateTime::currentDateTimeUtc().addSecs(-hours * 3600).toString(Qt::ISODate).toUtf8();
        // Overwrites in place exactly as many characters as the new stamp has, so the stored stamp
        // must be in the same ISO form.
        kept.replace(at, old.size(), old);
        WriteHomeFile(u"Directory.json"_s, kept);
    }

    Directory directory_;
    NetLimits saved_;
};

TEST_F(DirectoryUpdateTest, CommandFillsTheCountryGroupsFromTheDirectory) {
    WriteSettings(false);
    Start();
    TModalWatcher watcher;

    EXPECT_TRUE(UpdateStationListClick());

    // The update shows one message, kUpdated, and no other dialog.
    EXPECT_EQ(watcher.Texts(), QStringList{kUpdated});
    EXPECT_EQ(StationLines(), kExpectedLines);
    EXPECT_EQ(CommandItems(), 6);
    EXPECT_EQ(List().Item(List().ItemCount() - 1).Caption, u"О программе"_s);
    // Headers count the stations each country got: RU 6 of its 17 entries, US 2, JP 1, ES none.
    EXPECT_EQ(List().Group(0).Header, u"Россия (6)"_s);
    EXPECT_EQ(List().Group(3).Header, u"США (2)"_s);
    EXPECT_EQ(List().Group(19).Header, u"Япония (1)"_s);
    EXPECT_EQ(List().Group(18).Header, u"Испания (0)"_s);

    // Stations.dat in the usual layout, one line per station in list order.
    QByteArray expected;
    for (const QString& line : kExpectedLines) {
        expected += line.toUtf8() + "\r\n";
    }
    EXPECT_EQ(ReadHomeFile(u"Stations.dat"_s), expected);

    // One search per country, as documented, under the program's name.
    EXPECT_EQ(directory_.Searches(), 20);
    for (const QString& code : kCodes) {
        EXPECT_EQ(directory_.Searches(code), 1) << code.toStdString();
    }
    // The query shows what each country is asked for: working stations only, by votes, best first,
    // at most 40.
    EXPECT_EQ(directory_.Server().LastQuery(u"/country/JP"_s),
              std::optional<QString>(
                  u"countrycode=JP&hidebroken=true&order=votes&reverse=true&limit=40"_s));
    // The server's /__agent route returns the user agent it was sent, which must be the program's
    // name and version.
    EXPECT_EQ(directory_.Server().RawGet(u"/__agent"_s).body, "Volnar/1.5.3");
}

TEST_F(DirectoryUpdateTest, StationsPerCountryFollowTheSetting) {
    WriteSettings(false, "DirectoryPerCountry=1\r\n");
    Start();
    TModalWatcher watcher;
    EXPECT_TRUE(UpdateStationListClick());
    EXPECT_EQ(StationLines(),
              (QStringList{kExpectedLines[0], kExpectedLines[6], kExpectedLines[8]}));
    // The setting changes the request itself, to limit=1 instead of 40.
    EXPECT_EQ(directory_.Server().LastQuery(u"/country/RU"_s),
              std::optional<QString>(
                  u"countrycode=RU&hidebroken=true&order=votes&reverse=true&limit=1"_s));
}

TEST_F(DirectoryUpdateTest, BadRepliesFailTheUpdateAndChangeNothing) {
    struct Case {
        const char* what;
        QString file;
        QByteArray bytes;  // empty: the file is removed (404)
    };
    // Each case breaks DE only; otherwise DE answers "[]", so any change in the result comes from
    // the failure.
    const QList<Case> cases = {
        {"invalid JSON", u"DE.json"_s, "[{\"name\": \"Cut off\", \"url_resolved\": \"http://"},
        {"not a list", u"DE.json"_s, "{\"name\": \"One\"}"},
        {"no reply for a country", u"DE.json"_s, {}},
        {"a reply over 8 MiB", u"DE.json"_s, "[\"" + QByteArray(kDirectoryReplyLimit, 'x') + "\"]"},
    };
    WriteSettings(false);
    Start();
    {
        TModalWatcher watcher;
        ASSERT_TRUE(UpdateStationListClick());  // a good list first: the failures must keep it
    }
    const QStringList before = StationLines();
    // Kept byte for byte to prove that a failed update never rewrites the file.
    const QByteArray file = ReadHomeFile(u"Stations.dat"_s);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.bytes.isEmpty()) {
            directory_.Remove(c.file);
        } else {
            directory_.Put(c.file, c.bytes);
        }
        TModalWatcher watcher;

        EXPECT_FALSE(UpdateStationListClick());

        EXPECT_EQ(watcher.Texts(), QStringList{kFailed});
        EXPECT_EQ(StationLines(), before);
        EXPECT_EQ(CommandItems(), 6);
        EXPECT_EQ(ReadHomeFile(u"Stations.dat"_s), file);
        // Puts DE back to an empty list so that the next case starts from a working directory.
        directory_.Put(c.file, "[]");
    }
}

TEST_F(DirectoryUpdateTest, UnreachableDirectoryFailsTheCommand) {
    // DirectoryHost points at a port with nothing listening, so every request fails to connect.
    WriteHomeFile(u"settings.ini"_s,
                  "[Main]\r\nShowBalloons=0\r\nDownloadStations=0\r\n[Server]\r\nDirectoryHost="
                  "http://127.0.0.1:" +
                      QByteArray::number(UnusedLocalPort()) + "\r\n");
    Start();
    const QStringList before = StationLines();
    TModalWatcher watcher;
    EXPECT_FALSE(UpdateStationListClick());
    EXPECT_EQ(watcher.Texts(), QStringList{kFailed});
    EXPECT_EQ(StationLines(), before);
    EXPECT_FALSE(QFileInfo::exists(TestHome() + u"Stations.dat"_s));
}

TEST_F(DirectoryUpdateTest, SlowCountryIsAskedOnceMoreOnAnotherMirror) {
    Directory mirror;
    ASSERT_TRUE(mirror.IsRunning());
    // The mirror is now listed in this server's servers.json, which is where the retry goes.
    directory_.SetServers({&mirror});
    // This server is made slow for DE only, while the mirror answers DE with one station.
    directory_.Put(u"DE.delay"_s, "120");
    mirror.Put(u"DE.json"_s,
               "[{\"name\":\"Mirror DE\",\"url_resolved\":"
               "\"http://127.0.0.1:9/de\",\"stationuuid\":\"d1\"}]");
    NetLimits limits = saved_;
    // The first try gets half: time enough for the countries that answer on a loaded machine.
    limits.totalTimeout = std::chrono::milliseconds(12'000);
    SetNetLimits(limits);
    WriteSettings(false);
    Start();
    {
        TModalWatcher watcher;
        EXPECT_TRUE(UpdateStationListClick());
    }

    // The mirror's DE station lands in group 15, DE's index in kCodes.
    EXPECT_TRUE(StationLines().contains(u"Mirror DE=http://127.0.0.1:9/de¦15¦0¦"_s));
    EXPECT_EQ(List().Group(15).Header, u"Германия (1)"_s);
    EXPECT_EQ(directory_.Searches(u"DE"_s), 1);
    EXPECT_EQ(mirror.Searches(u"DE"_s), 1);
    EXPECT_EQ(mirror.Searches(), 1);  // only the failed country moved

    // A country failing on the mirror too fails the update: one retry, no more.
    mirror.Put(u"DE.delay"_s, "120");
    TModalWatcher watcher;
    EXPECT_FALSE(UpdateStationListClick());
    EXPECT_EQ(watcher.Texts(), QStringList{kFailed});
    // Each server saw one more DE request, a first try and one retry.
    EXPECT_EQ(directory_.Searches(u"DE"_s), 2);
    EXPECT_EQ(mirror.Searches(u"DE"_s), 2);
}

TEST_F(DirectoryUpdateTest, StartAsksTheDirectoryAtMostOnceADay) {
    WriteSettings(true);
    {
        TModalWatcher watcher;
        Start();
        // With DownloadStations=1 the start itself asks the directory and shows the update
        // message.
        EXPECT_EQ(watcher.Texts(), QStringList{kUpdated});
    }
    EXPECT_EQ(directory_.Searches(), 20);
    EXPECT_EQ(StationLines(), kExpectedLines);
    EXPECT_EQ(LoadedStationCount, kExpectedLines.size());
    EXPECT_TRUE(windows_->Form1->Panel1->toolTip().contains(u"Radio Browser"_s));
    // Closing the windows ends this start; the next Start reads what was kept.
    DestroyWindows();

    // Within the day: the kept list, silently, without a request; also when Stations.dat went.
    QFile::remove(TestHome() + u"Stations.dat"_s);
    {
        TModalWatcher watcher;
        Start();
        EXPECT_TRUE(watcher.Seen().empty());
    }
    EXPECT_EQ(directory_.Searches(), 20);
    EXPECT_EQ(StationLines(), kExpectedLines);
    // The list comes back from what was kept even though Stations.dat was removed.
    EXPECT_EQ(CommandItems(), 6);

    // The command always asks.
    directory_.Put(u"JP.json"_s, "[]");
    // Cleared so the check below proves that the command set the tooltip again.
    windows_->Form1->Panel1->setToolTip(QString());
    {
        TModalWatcher watcher;
        windows_->Form1->UpdateStationList->trigger();
    }
    // Twenty more searches, because the command asks even within the day.
    EXPECT_EQ(directory_.Searches(), 40);
    EXPECT_TRUE(windows_->Form1->Panel1->toolTip().contains(u"Radio Browser"_s));
    // With JP now empty, the list ends before the JP station, leaving the first 8 lines.
    EXPECT_EQ(StationLines(), kExpectedLines.mid(0, 8));
    DestroyWindows();

    // A day later the start asks again; a directory that fails then leaves the kept list.
    AgeKeptList(25);
    // JP now returns invalid JSON, so the start's update fails and shows nothing.
    directory_.Put(u"JP.json"_s, "not JSON");
    {
        TModalWatcher watcher;
        Start();
        EXPECT_TRUE(watcher.Seen().empty());
    }
    // The aged list made the start ask again: 20 more searches, 60 in all.
    EXPECT_EQ(directory_.Searches(), 60);
    // The failed start leaves the list that the command kept.
    EXPECT_EQ(StationLines(), kExpectedLines.mid(0, 8));
    EXPECT_TRUE(windows_->Form1->Panel1->toolTip().contains(u"ч назад"_s))
        << windows_->Form1->Panel1->toolTip().toStdString();
}

TEST_F(DirectoryUpdateTest, StartWithoutDirectoryOrKeptListShowsTheBuiltInList) {
    // A broken RU reply fails the first start's update, and there is no kept list to fall back on.
    directory_.Put(u"RU.json"_s, "{");
    WriteSettings(true);
    TModalWatcher watcher;
    Start();
    EXPECT_TRUE(watcher.Seen().empty());
    // The built-in catalogue fills the list instead.
    EXPECT_EQ(LoadedStationCount, static_cast<int>(BuiltinStations().size()));
    EXPECT_EQ(CommandItems(), 6);
    EXPECT_FALSE(QFileInfo::exists(TestHome() + u"Stations.dat"_s));
    EXPECT_TRUE(windows_->Form1->Panel1->toolTip().isEmpty());
}

TEST_F(DirectoryUpdateTest, StartedStationIsReportedUnlessSwitchedOff) {
    const QString alpha = u"9617a958-0601-11e8-ae97-000000000001"_s;
    const QString jazz = u"9617a958-0601-11e8-ae97-000000000002"_s;
    // Reports of started stations begin switched off in the settings.
    WriteSettings(false, "DirectoryClicks=0\r\n");
    Start();
    {
        TModalWatcher watcher;
        ASSERT_TRUE(UpdateStationListClick());
    }

    // Played while reports are off, so alpha must get no click.
    ActivePlayer->PlayStream(u"http://127.0.0.1:9/alpha"_s);
    ActivePlayer->StopPlayback();
    // Switched on while the program runs, without a restart.
    SettingsF->DirectoryClicks = true;
    ActivePlayer->PlayStream(u"http://127.0.0.1:9/jazz"_s);
    ActivePlayer->StopPlayback();

    // The test spins until the server has counted jazz's click.
    EXPECT_TRUE(SpinUntil([&] { return directory_.Clicks(jazz) == 1; }));
    EXPECT_EQ(directory_.Clicks(alpha), 0);
    ActivePlayer->PlayStream(u"http://127.0.0.1:9/alpha"_s);
    ActivePlayer->StopPlayback();
    // Once reports are on, alpha played again is reported too.
    EXPECT_TRUE(SpinUntil([&] { return directory_.Clicks(alpha) == 1; }));
    EXPECT_EQ(directory_.Clicks(jazz), 1);
}

}  // namespace
