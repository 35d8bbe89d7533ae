// Recording under the media player control: what a real Icecast server sends (MP3, AAC, Ogg
// Opus and Vorbis, also chained) is written as it is, a file per title, while the control plays
// it; each file lasts as long as the packets in it say.
#include "playback/PipelineModule.h"
#include "platform/wmp/WindowsMediaPlayer.h"
#include "support/Icecast.h"
#include "support/QtEventLoop.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>

namespace {

using namespace Qt::StringLiterals;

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

// The file's duration as ffprobe states it, and the sum of its packets' durations.
std::pair<double, double> Durations(const QString& file) {
    double packets = 0;
    const QStringList lines =
        Probe(file, QStringLiteral("packet=duration_time")).split(u'\n', Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        packets += line.toDouble();
    }
    return {Probe(file, QStringLiteral("format=duration")).toDouble(), packets};
}

// What a row expects of its files, whatever the source.
struct TExpected {
    QString Extension;
    QString Codec;
    QStringList Titles;  // one per file, in order; "" for a file named by its time alone
};

void CheckFiles(const QString& folder, const TExpected& expected) {
    const QStringList files = FilesUnder(folder);
    ASSERT_EQ(files.size(), expected.Titles.size()) << files.join(u' ').toStdString();
    for (int i = 0; i < files.size(); ++i) {
        SCOPED_TRACE(files[i].toStdString());
        const QString title = expected.Titles[i];
        EXPECT_TRUE(files[i].endsWith((title.isEmpty() ? QString() : u' ' + title) + u'.' +
                                      expected.Extension));
        EXPECT_EQ(Probe(files[i], QStringLiteral("stream=codec_name")), expected.Codec);
        const auto [stated, packets] = Durations(files[i]);
        EXPECT_GT(stated, 1.0);
        // An estimate from the bit rate (ADTS has no length of its own) is within a few per cent;
        // the containers that state a length must state the packets' own.
        const double tolerance = expected.Extension == u"aac"_s ? 0.05 * packets : 0.03;
        EXPECT_NEAR(stated, packets, tolerance);
    }
}

// Records Url with a fresh recorder into a temporary folder until done() holds.
struct TRecording {
    QTemporaryDir music;
    std::atomic<int> failures{0};

    template <typename Done>
    void Run(const QString& url, Done done) {
        // The recorder of the program's pipeline module, loaded as the program loads it.
        QString why;
        const pipeline::TModuleApi* recorder = LoadPipelineModule(&why);
        ASSERT_NE(recorder, nullptr) << why.toStdString();
        SetRecordingStation("Station");
        recorder->StartRecording(music.path().toStdString(),
                                 [this](const std::string&) { ++failures; });
        {
            WindowsMediaPlayer player;
            player.setURL(url);
            EXPECT_TRUE(done(player)) << "state " << player.playState() << ", files: " << [&] {
                QStringList sizes;
                for (const QString& file : FilesUnder(music.path())) {
                    sizes.append(file + u' ' + QString::number(QFileInfo(file).size()));
                }
                return sizes.join(u", "_s).toStdString();
            }();
            recorder->StopRecording();
        }
        EXPECT_EQ(failures, 0);
    }

    // True once the folder holds count files, the last one larger than bytes.
    bool Grown(int count, qint64 bytes) const {
        return WaitUntil([&] {
            const QStringList files = FilesUnder(music.path());
            return files.size() == count && QFileInfo(files.last()).size() > bytes;
        });
    }
};

TEST(WmpRecording, EachFormatIsWrittenAsSentAFilePerTitle) {
    TestApplication();
    IcecastMount mp3;
    IcecastMount aac{QStringLiteral("/a.aac"), IcecastCodec::Aac, 96, 2, 44100};
    IcecastMount opus{QStringLiteral("/o.opus"), IcecastCodec::Opus, 64, 2};
    IcecastMount vorbis{QStringLiteral("/v.ogg"), IcecastCodec::Vorbis, 128, 2, 44100};
    // An Ogg station announces its next song as the next link of a chained stream.
    IcecastMount chain{QStringLiteral("/chain.ogg"), IcecastCodec::Vorbis};
    chain.chainTitles = QStringList{QStringLiteral("Один"), QStringLiteral("Два")};
    Icecast server({mp3, aac, opus, vorbis, chain});
    ASSERT_TRUE(server.IsRunning()) << server.Error().toStdString();

    // How the mount changes its title: not at all (the ffmpeg sources of the Ogg mounts never
    // do), through the admin interface, or by a new link.
    enum class TTitles { None, Admin, Chain };
    struct TCase {
        QString Mount;
        TTitles Titles;
        TExpected Expected;
    };
    const QStringList twoTitles{QStringLiteral("One"), QStringLiteral("Two")};
    for (const TCase& c :
         {TCase{opus.path, TTitles::None, {u"opus"_s, u"opus"_s, {QString()}}},
          TCase{vorbis.path, TTitles::None, {u"ogg"_s, u"vorbis"_s, {QString()}}},
          TCase{chain.path, TTitles::Chain, {u"ogg"_s, u"vorbis"_s, chain.chainTitles}},
          TCase{mp3.path, TTitles::Admin, {u"mp3"_s, u"mp3"_s, twoTitles}},
          TCase{aac.path, TTitles::Admin, {u"aac"_s, u"aac"_s, twoTitles}}}) {
        SCOPED_TRACE(c.Mount.toStdString());
        if (c.Titles == TTitles::Admin) {
            ASSERT_TRUE(server.SetTitle(c.Mount, QByteArrayLiteral("One")));
        }
        TRecording recording;
        recording.Run(server.Url(c.Mount), [&](WindowsMediaPlayer& player) {
            if (!recording.Grown(1, 32000)) {
                return false;
            }
            if (c.Titles == TTitles::Admin && !server.SetTitle(c.Mount, QByteArrayLiteral("Two"))) {
                return false;
            }
            if (c.Titles == TTitles::Chain) {
                server.NextLink(c.Mount);
            }
            if (c.Titles != TTitles::None && !recording.Grown(2, 32000)) {
                return false;
            }
            return player.playState() == 3;
        });
        CheckFiles(recording.music.path(), c.Expected);
    }
}

}  // namespace
