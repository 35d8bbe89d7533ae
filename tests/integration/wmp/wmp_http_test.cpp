// The media player control against the fault-injecting HTTP server: failures to open, a stream
// cut off after playing, Windows-1251 ICY metadata, and every playlist form.
#include "platform/net/Playlist.h"
#include "platform/wmp/WindowsMediaPlayer.h"
#include "support/HttpServer.h"
#include "support/PlayerLog.h"
#include "support/QtEventLoop.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>
#include <QProcess>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace {

const QString kPlugin = QStringLiteral(VOLNAR_SOURCE_DIR "/tests/support/http_radio.py");

// A Windows-1251 text as percent-encoded UTF-8 for the server's query (it re-encodes it).
QString Query(const QString& text) {
    // The percent-encoded bytes are plain ASCII, so reading them as Latin-1 loses nothing; for
    // example the Cyrillic letter Р (UTF-8 bytes D0 A0) comes out as "%D0%A0".
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

// All tests of the suite share one fault-injecting server, which is started once in SetUpTestSuite
// and dropped in TearDownTestSuite; each test makes its own player and event log.
class WmpHttpTest : public ::testing::Test {
protected:
    // The test application is set up before the server is made, and the server is given the Python
    // plugin through the --plugin option.
    static void SetUpTestSuite() {
        TestApplication();
        server_ = std::make_unique<HttpServer>(QString(),
                                               QStringList{QStringLiteral("--plugin"), kPlugin});
    }
    static void TearDownTestSuite() { server_.reset(); }
    // A server that failed to start stops each test here, instead of letting every wait below run
    // out its time.
    void SetUp() override { ASSERT_TRUE(server_->IsRunning()); }

    // The address of a stream that announces name as its station name.
    static QString Stream(const QString& name, const QString& extra = QString()) {
        // The extra text is appended as it stands, so it must begin with '&'; for example ("Cut",
        // "&seconds=3") gives /radio/icy.mp3?name=Cut&seconds=3.
        return server_->Url(QStringLiteral("/radio/icy.mp3?name=") + Query(name) + extra);
    }

    static std::unique_ptr<HttpServer> server_;
};

std::unique_ptr<HttpServer> WmpHttpTest::server_;

// Each address must end in exactly one error@0 with play state 0 and a non-empty description, and
// must never log a play state of 3 or a disconnect.
TEST_F(WmpHttpTest, AddressesThatCannotBeOpenedEndInErrorWithUndefinedState) {
    // A host name with a label longer than DNS allows fails inside the resolver library, before
    // any query leaves the machine.
    const QString noSuchHost =
        QStringLiteral("http://") + QString(70, u'a') + QStringLiteral(".invalid/live.mp3");
    const struct {
        const char* what;
        QString url;
    } cases[] = {
        {"refused", QStringLiteral("http://127.0.0.1:%1/live.mp3").arg(UnusedLocalPort())},
        {"404", server_->Url(QStringLiteral("/fault/404"))},
        {"404 with an audio name", server_->Url(QStringLiteral("/missing.mp3"))},
        {"HTML page", server_->Url(QStringLiteral("/fault/html"))},
        {"garbage", server_->Url(QStringLiteral("/fault/garbage?bytes=65536"))},
        {"closed without answer", server_->Url(QStringLiteral("/fault/close"))},
        {"no such host", noSuchHost},
        {"empty playlist",
         server_->Url(QStringLiteral("/radio/typed?file=empty.m3u&type=audio/x-mpegurl"))},
        {"playlist of dead entries", server_->Url(QStringLiteral("/dead.pls"))},
    };
    // The two playlists are added before the loop fetches anything: one holds only its header, and
    // the other holds an entry on an unused port and a relative entry that answers 404.
    ASSERT_TRUE(server_->AddFile(QStringLiteral("empty.m3u"), "#EXTM3U\r\n"));
    ASSERT_TRUE(server_->AddFile(
        QStringLiteral("dead.pls"),
        QStringLiteral("[playlist]\nFile1=http://127.0.0.1:%1/a\nFile2=/fault/404\n")
            .arg(UnusedLocalPort())
            .toUtf8()));
    // A fresh player and log for each case, so that events from one address cannot satisfy the
    // checks of the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WindowsMediaPlayer player;
        PlayerLog log(player);
        player.setURL(c.url);
        ASSERT_TRUE(WaitUntil([&] { return log.Has(QStringLiteral("error@0")); }))
            << log.Text().toStdString();
        EXPECT_EQ(player.playState(), 0);
        EXPECT_FALSE(player.errorDescription().isEmpty());
        // A failed address must never have reached play state 3; a disconnect would mean it had
        // played and then dropped.
        EXPECT_FALSE(log.Has(QStringLiteral("3")));
        EXPECT_FALSE(log.Has(QStringLiteral("disconnect")));
        // The count catches a second error report, which Has alone would let pass.
        EXPECT_EQ(log.events.count(QStringLiteral("error@0")), 1) << log.Text().toStdString();
    }
}

// Answers that are not audio must fail before any buffering starts: no buffering event, no state
// 6, and no buffering percentages.
TEST_F(WmpHttpTest, AnswersThatAreNotAudioEndInErrorWithoutBuffering) {
    const QByteArray page =
        "<!DOCTYPE html>\n<html><head><title>Radio</title></head><body><p>Listen on our "
        "site</p></body></html>\n";
    // The HTML page is served under an .mp3 name, so the extension alone cannot reveal that it is
    // not audio.
    ASSERT_TRUE(server_->AddFile(QStringLiteral("station.mp3"), page));
    ASSERT_TRUE(server_->AddFile(QStringLiteral("notes.txt"), "Our stream moved.\n"));
    const struct {
        const char* what;
        QString url;
    } cases[] = {
        {"HTML page", server_->Url(QStringLiteral("/fault/html"))},
        {"HTML page at an audio address, typed audio/mpeg",
         server_->Url(QStringLiteral("/station.mp3"))},
        {"plain text without an extension",
         server_->Url(QStringLiteral("/radio/typed?file=notes.txt&type=text/plain"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WindowsMediaPlayer player;
        PlayerLog log(player);
        player.setURL(c.url);
        ASSERT_TRUE(WaitUntil([&] { return log.Has(QStringLiteral("error@0")); }))
            << log.Text().toStdString();
        EXPECT_EQ(player.playState(), 0);
        EXPECT_FALSE(log.Has(QStringLiteral("buffering+"))) << log.Text().toStdString();
        EXPECT_FALSE(log.Has(QStringLiteral("6"))) << log.Text().toStdString();
        EXPECT_TRUE(log.bufferingPercents.isEmpty());
    }
}

// The request count is reset first, so the count checked at the end covers only this player's
// requests; a count of 1 shows that the stream was not fetched once to probe it and again to play
// it.
TEST_F(WmpHttpTest, StreamWithoutExtensionIsOpenedWithOneConnection) {
    server_->ResetCounts();
    WindowsMediaPlayer player;
    PlayerLog log(player);
    player.setURL(server_->Url(QStringLiteral("/radio/icy?name=Bare")));
    // The wait also ends on an error, so a failure shows at once, with its description, in the
    // check below.
    ASSERT_TRUE(
        WaitUntil([&] { return player.playState() == 3 || log.Has(QStringLiteral("error@0")); }));
    EXPECT_EQ(player.playState(), 3) << player.errorDescription().toStdString();
    EXPECT_EQ(player.currentMedia.name(), QStringLiteral("Bare"));
    EXPECT_EQ(server_->RequestCount(QStringLiteral("/radio/icy")), 1);
}

// Builds a QStringList from ASCII literals, used for the ffmpeg arguments.
QStringList Latin1List(std::initializer_list<const char*> items) {
    QStringList list;
    for (const char* item : items) {
        list.append(QString::fromLatin1(item));
    }
    return list;
}

// The player keeps no video elements; a stream that carries pictures beside its sound (a TV
// channel's transport stream, an Ogg with Theora) still plays the sound.
TEST_F(WmpHttpTest, AStreamWithPicturesPlaysItsSound) {
    // Each case pairs an output file name with the ffmpeg options for its video codec, audio codec
    // and container.
    const struct {
        const char* file;
        QStringList codecs;
    } cases[] = {
        {"tv.ts", Latin1List({"-c:v", "mpeg2video", "-c:a", "mp2", "-f", "mpegts"})},
        {"tv.ogv", Latin1List({"-c:v", "libtheora", "-c:a", "libvorbis", "-f", "ogg"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const QString file = QString::fromLatin1(c.file);
        // Two generated inputs, a 160x120 test picture at 10 frames a second and a 440 Hz sine at
        // 44100 Hz, are cut to 20 seconds and written into the server's root, where the file is
        // served at "/" plus its name.
        const QStringList arguments =
            Latin1List({"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=160x120:rate=10",
                        "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100", "-t", "20"}) +
            c.codecs + QStringList{server_->Root() + u'/' + file};
        // The exit code must be 0, so the file exists before the player asks for it; ffmpeg must
        // be found on the path.
        ASSERT_EQ(QProcess::execute(QStringLiteral("ffmpeg"), arguments), 0);
        WindowsMediaPlayer player;
        PlayerLog log(player);
        player.setURL(server_->Url(u'/' + file));
        ASSERT_TRUE(WaitUntil([&] { return player.playState() == 3; }))
            << log.Text().toStdString() << " " << player.errorDescription().toStdString();
        // The predicate is never true, so this only runs the event loop for 1000 ms; playback must
        // still be in state 3 a second after it started.
        WaitUntil([] { return false; }, 1000);
        EXPECT_EQ(player.playState(), 3) << log.Text().toStdString();
        EXPECT_FALSE(log.Has(QStringLiteral("error@0"))) << log.Text().toStdString();
    }
}

TEST_F(WmpHttpTest, DeadAndHangingFirstEntriesLeaveTimeForTheLiveOne) {
    // The program gives a station up when it has neither buffered nor played this long after
    // the URL write; its rule is checked here as it stands.
    constexpr int kConnectTimeoutMs = 8000;
    // An unused local port, so the first playlist entry is refused.
    const QString refused =
        QStringLiteral("http://127.0.0.1:%1/refused.mp3").arg(UnusedLocalPort());
    // The entries are, in order, a refused address, a server path that hangs, and the live stream;
    // the live stream is reached only after both earlier entries have failed.
    ASSERT_TRUE(
        server_->AddFile(QStringLiteral("failover.m3u"),
                         (QStringLiteral("#EXTM3U\n") + refused + QStringLiteral("\n") +
                          server_->Url(QStringLiteral("/fault/hang")) + QStringLiteral("\n") +
                          Stream(QStringLiteral("Live")) + QStringLiteral("\n"))
                             .toUtf8()));
    WindowsMediaPlayer player;
    player.setConnectTimeout(kConnectTimeoutMs);
    EXPECT_EQ(player.connectTimeout(), kConnectTimeoutMs);
    PlayerLog log(player);
    bool givenUp = false;
    // The single-shot timer mirrors the program's rule: when it fires, givenUp is set if the log
    // holds neither a buffering (6) nor a playing (3) entry by then.
    QTimer timeOut;
    timeOut.setSingleShot(true);
    QObject::connect(&timeOut, &QTimer::timeout, [&] {
        givenUp = !log.Has(QStringLiteral("6")) && !log.Has(QStringLiteral("3"));
    });
    player.setURL(server_->Url(QStringLiteral("/failover.m3u")));
    // The timer is started right after the URL write, so its 8000 ms count from the same point as
    // the program's time-out.
    timeOut.start(kConnectTimeoutMs);
    ASSERT_TRUE(WaitUntil([&] {
        return player.playState() == 3 || log.Has(QStringLiteral("error@0"));
    })) << log.Text().toStdString();
    EXPECT_EQ(player.playState(), 3) << player.errorDescription().toStdString();
    EXPECT_EQ(player.currentMedia.name(), QStringLiteral("Live"));
    // givenUp set means the hanging entry took the whole connect budget before the live entry
    // started.
    EXPECT_FALSE(givenUp) << "the program's connect time-out passed first: "
                          << log.Text().toStdString();
}

TEST_F(WmpHttpTest, StreamCutOffAfterPlayingFiresDisconnectNotError) {
    WindowsMediaPlayer player;
    PlayerLog log(player);
    // With seconds=3 the stream stops after it has played, so the expected order is 3, then 8,
    // then disconnect, then 1, with no error.
    player.setURL(Stream(QStringLiteral("Cut"), QStringLiteral("&seconds=3")));
    ASSERT_TRUE(WaitUntil([&] { return log.Has(QStringLiteral("disconnect")); }))
        << log.Text().toStdString();
    EXPECT_TRUE(log.InOrder({QStringLiteral("3"), QStringLiteral("8"), QStringLiteral("disconnect"),
                             QStringLiteral("1")}))
        << log.Text().toStdString();
    EXPECT_FALSE(log.Has(QStringLiteral("error@0")));
}

TEST_F(WmpHttpTest, Windows1251TitleAndNameAreDecoded) {
    const QString name = QStringLiteral("Русское Радио");
    const QString title = QStringLiteral("Ария — Беспечный ангел");
    WindowsMediaPlayer player;
    // The server re-encodes the station name as Windows-1251 because of charset=cp1251.
    player.setURL(
        server_->Url(QStringLiteral("/radio/icy.mp3?charset=cp1251&name=") + Query(name)));
    ASSERT_TRUE(WaitUntil([&] { return player.playState() == 3; }));
    // Until the name has arrived, none shows, never a row of replacement marks.
    EXPECT_TRUE(player.currentMedia.name().isEmpty() || player.currentMedia.name() == name)
        << player.currentMedia.name().toStdString();
    // The bit rate is checked while the name may still be on its way.
    EXPECT_EQ(player.network.bitRate(), 128000);
    ASSERT_TRUE(WaitUntil([&] { return player.currentMedia.name() == name; }))
        << player.currentMedia.name().toStdString();
    EXPECT_EQ(player.currentMedia.stationName(), name);

    // The same player is given a second address that also carries a title; the title then takes
    // the place of the station name in currentMedia.name.
    player.setURL(server_->Url(QStringLiteral("/radio/icy.mp3?charset=cp1251&name=") + Query(name) +
                               QStringLiteral("&title=") + Query(title)));
    ASSERT_TRUE(WaitUntil([&] { return player.currentMedia.name() == title; }))
        << player.currentMedia.name().toStdString();
}

TEST_F(WmpHttpTest, ARedirectToHttpsIsOpenedByTheHttpsSource) {
    // The https address is the server's plain port: the https source's TLS handshake fails
    // there, which shows that it, not the http source, had the last word.
    const QString target =
        QStringLiteral("https://127.0.0.1:%1/radio/icy.mp3").arg(server_->Port());
    WindowsMediaPlayer player;
    PlayerLog log(player);
    // The target is percent-encoded, so its own ':' and '/' stay inside the value of the "to"
    // parameter.
    player.setURL(server_->Url(QStringLiteral("/redirect?to=") + Query(target)));
    ASSERT_TRUE(WaitUntil([&] { return log.Has(QStringLiteral("error@0")); }))
        << log.Text().toStdString();
    // A description starting with "Redirected" would mean the http source reported the redirect
    // itself instead of handing it to the https source.
    EXPECT_FALSE(player.errorDescription().startsWith(QStringLiteral("Redirected")))
        << player.errorDescription().toStdString();
    EXPECT_EQ(log.events.count(QStringLiteral("error@0")), 1) << log.Text().toStdString();
}

TEST_F(WmpHttpTest, EveryPlaylistFormResolvesAndPlaysItsFirstWorkingEntry) {
    // Each playlist below lists this dead address before a working stream, so resolution has to
    // move past it.
    const QString dead = QStringLiteral("http://127.0.0.1:%1/dead.mp3").arg(UnusedLocalPort());
    const QString good = Stream(QStringLiteral("Good")).toHtmlEscaped();
    // A bare path, to be resolved against the address of the playlist that holds it.
    const QString relative = QStringLiteral("/radio/icy.mp3?name=Relative");
    // The m3u uses a byte-order mark and CRLF line ends; its dead entry comes first and the M3U
    // stream second.
    server_->AddFile(
        QStringLiteral("list.m3u"),
        // A UTF-8 byte-order mark first, as Windows editors write one.
        QByteArray("\xEF\xBB\xBF") + (QStringLiteral("#EXTM3U\r\n#EXTINF:-1,Dead\r\n") + dead +
                                      QStringLiteral("\r\n#EXTINF:-1,Good\r\n") +
                                      Stream(QStringLiteral("M3U")) + QStringLiteral("\r\n"))
                                         .toUtf8());
    // The keys are written out of order, File2 before File1; by number, File1 is the dead entry
    // and File2 the PLS stream.
    server_->AddFile(QStringLiteral("list.pls"),
                     (QStringLiteral("[playlist]\nFile2=") + Stream(QStringLiteral("PLS")) +
                      QStringLiteral("\nFile1=") + dead + QStringLiteral("\nNumberOfEntries=2\n"))
                         .toUtf8());
    // The two references differ in letter case (Ref/href and REF/HREF), so the ASX parse must
    // accept both spellings.
    server_->AddFile(
        QStringLiteral("list.asx"),
        (QStringLiteral("<ASX version=\"3.0\"><Entry><Ref href=\"") + dead +
         QStringLiteral("\"/><REF HREF=\"") + Stream(QStringLiteral("ASX")).toHtmlEscaped() +
         QStringLiteral("\"/></Entry></ASX>"))
            .toUtf8());
    server_->AddFile(
        QStringLiteral("list.xspf"),
        (QStringLiteral(
             "<?xml version=\"1.0\"?><playlist version=\"1\" xmlns=\"http://xspf.org/ns/0/\">"
             "<trackList><track><location>") +
         Stream(QStringLiteral("XSPF")).toHtmlEscaped() +
         QStringLiteral("</location></track></trackList></playlist>"))
            .toUtf8());
    // The file has no extension and is served as video/x-ms-asf, so its Reference form must be
    // recognised from its content.
    server_->AddFile(QStringLiteral("reference"),
                     (QStringLiteral("[Reference]\r\nRef1=") + Stream(QStringLiteral("Reference")) +
                      QStringLiteral("\r\n"))
                         .toUtf8());
    server_->AddFile(QStringLiteral("typed"),
                     (QStringLiteral("#EXTM3U\n") + relative + QStringLiteral("\n")).toUtf8());
    // A chain of three playlists: level1.asx refers to level2.pls, which refers to level3.m3u,
    // which holds the stream; each reference is relative to the playlist that contains it.
    server_->AddFile(QStringLiteral("level3.m3u"),
                     (Stream(QStringLiteral("Nested")) + QStringLiteral("\n")).toUtf8());
    server_->AddFile(QStringLiteral("level2.pls"), QByteArray("[playlist]\nFile1=level3.m3u\n"));
    server_->AddFile(QStringLiteral("level1.asx"),
                     QByteArray("<asx><entryref href=\"level2.pls\"/></asx>"));
    Q_UNUSED(good);

    const struct {
        const char* form;
        QString url;
        QString station;
    } cases[] = {
        {"m3u", server_->Url(QStringLiteral("/list.m3u")), QStringLiteral("M3U")},
        {"pls", server_->Url(QStringLiteral("/list.pls")), QStringLiteral("PLS")},
        {"asx", server_->Url(QStringLiteral("/list.asx")), QStringLiteral("ASX")},
        {"xspf", server_->Url(QStringLiteral("/list.xspf")), QStringLiteral("XSPF")},
        {"Reference as video/x-ms-asf",
         server_->Url(QStringLiteral("/radio/typed?file=reference&type=video/x-ms-asf")),
         QStringLiteral("Reference")},
        {"m3u by Content-Type, relative entry",
         server_->Url(QStringLiteral("/radio/typed?file=typed&type=audio/x-mpegurl")),
         QStringLiteral("Relative")},
        {"three levels", server_->Url(QStringLiteral("/level1.asx")), QStringLiteral("Nested")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        WindowsMediaPlayer player;
        PlayerLog log(player);
        player.setURL(c.url);
        // EXPECT rather than ASSERT, so that one failing form does not stop the remaining forms
        // from being checked.
        EXPECT_TRUE(WaitUntil(
            [&] { return player.playState() == 3 || log.Has(QStringLiteral("error@0")); }));
        EXPECT_EQ(player.playState(), 3)
            << log.Text().toStdString() << " " << player.errorDescription().toStdString();
        EXPECT_EQ(player.currentMedia.name(), c.station);
        EXPECT_EQ(player.URL(), c.url);  // the address written, not the entry that plays
    }
}

TEST_F(WmpHttpTest, ResolverLimits) {
    // 300 KiB of '#' is larger than the 256 KiB that the error message names, so no URLs come
    // back.
    server_->AddFile(QStringLiteral("huge.m3u"), QByteArray(300 * 1024, '#'));
    // d1 leads to d2, then d3, then d4, and only d4 holds a stream.
    server_->AddFile(QStringLiteral("d1.m3u"), "d2.m3u\n");
    server_->AddFile(QStringLiteral("d2.m3u"), "d3.m3u\n");
    server_->AddFile(QStringLiteral("d3.m3u"), "d4.m3u\n");
    server_->AddFile(QStringLiteral("d4.m3u"), "/radio/icy.mp3\n");
    // The playlist lists itself first; resolution gets past that self-reference and still yields
    // the AfterLoop stream.
    server_->AddFile(QStringLiteral("loop.m3u"), "loop.m3u\n/radio/icy.mp3?name=AfterLoop\n");
    // An HLS playlist marked by EXT-X-TARGETDURATION is returned as its own address, not broken
    // down into seg1.aac.
    server_->AddFile(QStringLiteral("hls.m3u8"),
                     "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\nseg1.aac\n");

    const PlaylistResolution huge =
        ResolvePlaylist(server_->Url(QStringLiteral("/huge.m3u")).toStdString());
    EXPECT_TRUE(huge.urls.empty());
    EXPECT_NE(huge.error.find("256 KiB"), std::string::npos) << huge.error;

    // Three playlists deep is the limit; the fourth is not fetched.
    server_->ResetCounts();
    const PlaylistResolution deep =
        ResolvePlaylist(server_->Url(QStringLiteral("/d1.m3u")).toStdString());
    EXPECT_TRUE(deep.urls.empty());
    // From d1, resolution stops after d3: d3 is fetched once and d4 never.
    EXPECT_EQ(server_->RequestCount(QStringLiteral("/d3.m3u")), 1);
    EXPECT_EQ(server_->RequestCount(QStringLiteral("/d4.m3u")), 0);
    // Starting one level lower, the chain d2, d3, d4 stays within the limit and reaches the
    // stream.
    const PlaylistResolution three =
        ResolvePlaylist(server_->Url(QStringLiteral("/d2.m3u")).toStdString());
    EXPECT_EQ(three.urls, std::vector<std::string>{
                              server_->Url(QStringLiteral("/radio/icy.mp3")).toStdString()});

    const PlaylistResolution loop =
        ResolvePlaylist(server_->Url(QStringLiteral("/loop.m3u")).toStdString());
    EXPECT_EQ(loop.urls,
              std::vector<std::string>{
                  server_->Url(QStringLiteral("/radio/icy.mp3?name=AfterLoop")).toStdString()});

    const std::string hls = server_->Url(QStringLiteral("/hls.m3u8")).toStdString();
    EXPECT_EQ(ResolvePlaylist(hls).urls, std::vector<std::string>{hls});

    // A stream without an audio extension is asked for once and handed over unchanged; not at
    // all when the player asks for no probe.
    const std::string stream = server_->Url(QStringLiteral("/radio/icy?x=1")).toStdString();
    // The count is reset so that the check two lines down counts only the single probe request.
    server_->ResetCounts();
    EXPECT_EQ(ResolvePlaylist(stream).urls, std::vector<std::string>{stream});
    EXPECT_EQ(server_->RequestCount(QStringLiteral("/radio/icy")), 1);
    // With probeUnknown turned off, the address is returned without any request, so the count
    // stays at 1.
    PlaylistLimits unasked;
    unasked.probeUnknown = false;
    EXPECT_EQ(ResolvePlaylist(stream, nullptr, unasked).urls, std::vector<std::string>{stream});
    EXPECT_EQ(server_->RequestCount(QStringLiteral("/radio/icy")), 1);
}

}  // namespace
