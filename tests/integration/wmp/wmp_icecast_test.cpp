// The media player control against a real Icecast server fed by ffmpeg.
#include "platform/wmp/WindowsMediaPlayer.h"
#include "support/Icecast.h"
#include "support/PlayerLog.h"
#include "support/QtEventLoop.h"
#include "support/QtPrinters.h"

#include <QFile>

#include <gst/audio/streamvolume.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <memory>

namespace {

class WmpIcecastTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        TestApplication();
        IcecastMount mp3;
        IcecastMount cp1251;
        cp1251.path = QStringLiteral("/w.mp3");
        cp1251.titleCharset = QStringLiteral("CP1251");
        cp1251.stationName = QStringLiteral("Радио Волна");
        IcecastMount aac{QStringLiteral("/a.aac"), IcecastCodec::Aac, 96, 1, 48000};
        IcecastMount vorbis{QStringLiteral("/v.ogg"), IcecastCodec::Vorbis, 96, 2, 44100};
        IcecastMount opus{QStringLiteral("/o.opus"), IcecastCodec::Opus, 64, 1};
        server_ =
            std::make_unique<Icecast>(std::vector<IcecastMount>{mp3, cp1251, aac, vorbis, opus});
    }
    static void TearDownTestSuite() { server_.reset(); }

    void SetUp() override { ASSERT_TRUE(server_->IsRunning()) << server_->Error().toStdString(); }

    static bool WaitState(const WindowsMediaPlayer& player, int state) {
        return WaitUntil([&] { return player.playState() == state; });
    }

    static std::unique_ptr<Icecast> server_;
};

std::unique_ptr<Icecast> WmpIcecastTest::server_;

bool LibraryMapped(const QByteArray& fileName) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(fileName);
}

TEST_F(WmpIcecastTest, GoodStreamConnectsBuffersAndPlaysWithBitRateAndTitles) {
    WindowsMediaPlayer player;
    PlayerLog log(player);
    const QString url = server_->Url(QStringLiteral("/m.mp3"));
    player.setURL(url);
    EXPECT_EQ(player.URL(), url);
    EXPECT_EQ(player.playState(), 9);  // the write alone starts the work
    ASSERT_TRUE(WaitState(player, 3)) << log.Text().toStdString();

    EXPECT_TRUE(
        log.InOrder({QStringLiteral("9"), QStringLiteral("7"), QStringLiteral("buffering+"),
                     QStringLiteral("6"), QStringLiteral("buffering-"), QStringLiteral("3")}))
        << log.Text().toStdString();
    EXPECT_FALSE(log.bufferingPercents.isEmpty());
    EXPECT_TRUE(std::all_of(log.bufferingPercents.begin(), log.bufferingPercents.end(),
                            [](int percent) { return percent >= 0 && percent <= 100; }));
    EXPECT_EQ(log.progressAtFirstPlay, 100);
    EXPECT_EQ(player.network.bitRate(), 128000);
    // No title announced yet: the station's name stands in.
    EXPECT_EQ(player.currentMedia.name(), QStringLiteral("Volnar Test"));

    const QString title = QStringLiteral("Песня — «Название» & 'кавычки'");
    ASSERT_TRUE(server_->SetTitle(QStringLiteral("/m.mp3"), title.toUtf8()));
    EXPECT_TRUE(WaitUntil([&] { return player.currentMedia.name() == title; }))
        << player.currentMedia.name().toStdString();

    // A healthy stream keeps playing: no pause for buffering after the start.
    WaitUntil([] { return false; }, 3000);
    EXPECT_EQ(player.playState(), 3);
    EXPECT_EQ(log.events.count(QStringLiteral("6")), 1) << log.Text().toStdString();

    // An MP3 station needs nothing of GStreamer's FFmpeg plugin, whose libraries take about
    // 27 MiB: neither its decoder nor its type finders (the first test of the suite, before
    // other formats load the plugin).
    EXPECT_FALSE(LibraryMapped("/libgstlibav.so"));

    // Nor does playbin's choice of decoders and sinks hold anything that takes pictures: it
    // parses the caps of every element it may choose, and the video ones took about 2 MiB.
    GList* choices = gst_element_factory_list_get_elements(
        GST_ELEMENT_FACTORY_TYPE_DECODABLE | GST_ELEMENT_FACTORY_TYPE_AUDIOVIDEO_SINKS,
        GST_RANK_MARGINAL);
    GstCaps* pictures =
        gst_caps_from_string("video/x-raw; video/x-h264; video/mpeg; image/jpeg; image/png");
    GList* takingPictures = gst_element_factory_list_filter(choices, pictures, GST_PAD_SINK, FALSE);
    for (GList* item = takingPictures; item != nullptr; item = item->next) {
        ADD_FAILURE() << "still chosen from: "
                      << gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(item->data));
    }
    gst_plugin_feature_list_free(takingPictures);
    gst_caps_unref(pictures);
    gst_plugin_feature_list_free(choices);
}

TEST_F(WmpIcecastTest, Windows1251TitleAndStationNameAreDecoded) {
    WindowsMediaPlayer player;
    player.setURL(server_->Url(QStringLiteral("/w.mp3")));
    ASSERT_TRUE(WaitState(player, 3));
    // icy-name was sent in UTF-8 by the source: it must stay as it is.
    EXPECT_EQ(player.currentMedia.name(), QStringLiteral("Радио Волна"));
    const QString title = QStringLiteral("Привет, мир: Кино — Группа крови");
    ASSERT_TRUE(server_->SetTitle(
        QStringLiteral("/w.mp3"), title.toUtf8().isEmpty() ? QByteArray() : [&] {
            // Windows-1251 bytes, as a Russian station's encoder sends them.
            QByteArray bytes;
            for (const QChar c : title) {
                const char16_t u = c.unicode();
                if (u >= 0x0410 && u <= 0x044F) {
                    bytes.append(static_cast<char>(u - 0x0410 + 0xC0));
                } else if (u == 0x2014) {
                    bytes.append('\x97');
                } else {
                    bytes.append(static_cast<char>(u));
                }
            }
            return bytes;
        }()));
    EXPECT_TRUE(WaitUntil([&] { return player.currentMedia.name() == title; }))
        << player.currentMedia.name().toStdString();
}

TEST_F(WmpIcecastTest, EveryCodecPlays) {
    for (const QString& path :
         {QStringLiteral("/a.aac"), QStringLiteral("/v.ogg"), QStringLiteral("/o.opus")}) {
        SCOPED_TRACE(path.toStdString());
        WindowsMediaPlayer player;
        PlayerLog log(player);
        player.setURL(server_->Url(path));
        EXPECT_TRUE(WaitState(player, 3))
            << log.Text().toStdString() << " " << player.errorDescription().toStdString();
        // Ogg Opus states no bit rate (no nominal rate in its header, no icy-br from this server).
        if (!path.endsWith(QStringLiteral(".opus"))) {
            EXPECT_TRUE(WaitUntil([&] { return player.network.bitRate() > 0; })) << "no bit rate";
        }
        EXPECT_FALSE(log.Has(QStringLiteral("error@0")));
    }
}

TEST_F(WmpIcecastTest, PausePlayStopAndVolume) {
    WindowsMediaPlayer player;
    player.setURL(server_->Url(QStringLiteral("/m.mp3")));
    ASSERT_TRUE(WaitState(player, 3));

    player.controls.pause();
    EXPECT_TRUE(WaitState(player, 2));
    player.controls.play();
    EXPECT_TRUE(WaitState(player, 3));
    player.controls.stop();
    EXPECT_EQ(player.playState(), 1);
    EXPECT_EQ(player.URL(), server_->Url(QStringLiteral("/m.mp3")));  // stop keeps the address
    player.controls.play();
    EXPECT_TRUE(WaitState(player, 3));

    // The slider's scale is perceptual: half way is an eighth of the amplitude.
    GstElement* top = player.audioSink();
    ASSERT_NE(top, nullptr);
    while (GST_ELEMENT_PARENT(top) != nullptr) {
        top = GST_ELEMENT(GST_ELEMENT_PARENT(top));
    }
    ASSERT_TRUE(GST_IS_STREAM_VOLUME(top));
    const struct {
        int set;
        int read;
        double linear;
    } cases[] = {{50, 50, 0.125}, {100, 100, 1.0}, {0, 0, 0.0},
                 {150, 100, 1.0}, {-5, 0, 0.0},    {10, 10, 0.001}};
    for (const auto& c : cases) {
        player.settings.setVolume(c.set);
        EXPECT_EQ(player.settings.volume(), c.read);
        EXPECT_NEAR(
            gst_stream_volume_get_volume(GST_STREAM_VOLUME(top), GST_STREAM_VOLUME_FORMAT_LINEAR),
            c.linear, 1e-6)
            << c.set;
    }
}

TEST_F(WmpIcecastTest, StreamThatEndsAfterPlayingFiresDisconnect) {
    IcecastMount mount;
    mount.path = QStringLiteral("/short.mp3");
    Icecast own({mount});
    ASSERT_TRUE(own.IsRunning()) << own.Error().toStdString();
    WindowsMediaPlayer player;
    PlayerLog log(player);
    player.setURL(own.Url(mount.path));
    ASSERT_TRUE(WaitState(player, 3));
    own.StopSource(mount.path);
    EXPECT_TRUE(WaitUntil([&] { return log.Has(QStringLiteral("disconnect")); }))
        << log.Text().toStdString();
    EXPECT_TRUE(log.InOrder({QStringLiteral("3"), QStringLiteral("8"), QStringLiteral("disconnect"),
                             QStringLiteral("1")}))
        << log.Text().toStdString();
    EXPECT_FALSE(log.Has(QStringLiteral("error@0")));  // a station that played is never removed
}

TEST_F(WmpIcecastTest, NewAddressDropsEverythingOfThePreviousOne) {
    WindowsMediaPlayer player;
    PlayerLog log(player);
    player.setURL(server_->Url(QStringLiteral("/m.mp3")));
    ASSERT_TRUE(WaitState(player, 3));
    ASSERT_TRUE(server_->SetTitle(QStringLiteral("/m.mp3"), "Old station title"));
    WaitUntil([&] { return player.currentMedia.name() == QStringLiteral("Old station title"); });
    player.setURL(server_->Url(QStringLiteral("/v.ogg")));
    EXPECT_EQ(player.currentMedia.name(), QString());
    EXPECT_EQ(player.network.bitRate(), 0);
    ASSERT_TRUE(WaitState(player, 3));
    WaitUntil([] { return false; }, 1000);
    EXPECT_NE(player.currentMedia.name(), QStringLiteral("Old station title"));
    EXPECT_EQ(player.network.bitRate(), 96000);
}

}  // namespace
