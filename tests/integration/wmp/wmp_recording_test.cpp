// Recording under the media player control: the encoded MP3 and AAC a real Icecast server sends
// are written as they are, a file per title, while the control plays them.
#include "platform/wmf/StreamRecorder.h"
#include "platform/wmp/WindowsMediaPlayer.h"
#include "support/Icecast.h"
#include "support/QtEventLoop.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <memory>

namespace {

QStringList FilesUnder(const QString& dir) {
    QStringList files;
    QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files.append(it.next());
    }
    files.sort();
    return files;
}

QString Probe(const QString& file, const QString& entries) {
    QProcess probe;
    probe.start(
        QStringLiteral("ffprobe"),
        {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"), entries,
         QStringLiteral("-of"), QStringLiteral("default=noprint_wrappers=1:nokey=1"), file});
    probe.waitForFinished(-1);
    return QString::fromUtf8(probe.readAllStandardOutput()).trimmed();
}

TEST(WmpRecording, MpegAndAacAreWrittenAsSentAFilePerTitle) {
    TestApplication();
    IcecastMount mp3;
    IcecastMount aac{QStringLiteral("/a.aac"), IcecastCodec::Aac, 96, 2, 44100};
    Icecast server({mp3, aac});
    ASSERT_TRUE(server.IsRunning()) << server.Error().toStdString();

    struct TCase {
        QString Mount;
        QString Extension;
        QString Codec;
    };
    for (const TCase& c : {TCase{mp3.path, QStringLiteral("mp3"), QStringLiteral("mp3")},
                           TCase{aac.path, QStringLiteral("aac"), QStringLiteral("aac")}}) {
        SCOPED_TRACE(c.Mount.toStdString());
        ASSERT_TRUE(server.SetTitle(c.Mount, QByteArrayLiteral("One")));
        QTemporaryDir music;
        std::atomic<int> failures{0};
        wmf::TStreamRecorder& recorder = wmf::StreamRecorder();
        recorder.SetStation("Station");
        recorder.Start(music.path().toStdString(), [&](const std::string&) { ++failures; });
        {
            WindowsMediaPlayer player;
            player.setURL(server.Url(c.Mount));
            const auto grown = [&](int count) {
                return WaitUntil([&] {
                    const QStringList files = FilesUnder(music.path());
                    return files.size() == count && QFileInfo(files.last()).size() > 32000;
                });
            };
            ASSERT_TRUE(grown(1)) << FilesUnder(music.path()).join(u' ').toStdString();
            ASSERT_TRUE(server.SetTitle(c.Mount, QByteArrayLiteral("Two")));
            ASSERT_TRUE(grown(2)) << FilesUnder(music.path()).join(u' ').toStdString();
            recorder.Stop();
            EXPECT_EQ(player.playState(), 3);
        }
        EXPECT_EQ(failures, 0);
        const QStringList files = FilesUnder(music.path());
        ASSERT_EQ(files.size(), 2);
        const QStringList titles{QStringLiteral("One"), QStringLiteral("Two")};
        for (int i = 0; i < files.size(); ++i) {
            EXPECT_TRUE(files[i].endsWith(u' ' + titles[i] + u'.' + c.Extension))
                << files[i].toStdString();
            EXPECT_EQ(Probe(files[i], QStringLiteral("stream=codec_name")), c.Codec);
            EXPECT_GT(Probe(files[i], QStringLiteral("format=duration")).toDouble(), 1.0);
        }
    }
}

}  // namespace
