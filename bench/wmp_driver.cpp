// Plays one address through the media player control for a while and prints what a start costs:
// the time from the URL write to the first buffer at the audio sink, CPU seconds, peak RSS, and
// how often playback stalled for buffering after it had started.
//
//   wmp_driver URL [SECONDS] [--events]
//
// The sink is the control's own (autoaudiosink, or VOLNAR_GST_AUDIOSINK when set).
#include "platform/wmp/WindowsMediaPlayer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <gst/gst.h>
#include <sys/resource.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::atomic<qint64> firstBufferNs{-1};
QElapsedTimer clock_;

GstPadProbeReturn OnSinkBuffer(GstPad*, GstPadProbeInfo*, gpointer) {
    qint64 expected = -1;
    firstBufferNs.compare_exchange_strong(expected, clock_.nsecsElapsed());
    return GST_PAD_PROBE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s URL [SECONDS] [--events]\n", argv[0]);
        return 2;
    }
    const QString url = QString::fromLocal8Bit(argv[1]);
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 10;
    const bool events = argc > 3 && std::strcmp(argv[3], "--events") == 0;

    WindowsMediaPlayer player;
    if (GstElement* sink = player.audioSink()) {
        GstPad* pad = gst_element_get_static_pad(sink, "sink");
        if (pad != nullptr) {
            gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, &OnSinkBuffer, nullptr, nullptr);
            gst_object_unref(pad);
        }
    }
    int stalls = 0;
    bool played = false;
    int exitCode = 0;
    QObject::connect(&player, &WindowsMediaPlayer::PlayStateChange, [&](int state) {
        if (events) {
            std::printf("%8.3f PlayStateChange %d (buffering %d%%)\n", clock_.nsecsElapsed() / 1e9,
                        state, player.network.bufferingProgress());
        }
        if (state == 3) {
            played = true;
        } else if (state == 6 && played) {
            ++stalls;
        }
    });
    QObject::connect(&player, &WindowsMediaPlayer::Error, [&] {
        std::fprintf(stderr, "error: %s\n", qPrintable(player.errorDescription()));
        exitCode = 1;
        app.quit();
    });
    QObject::connect(&player, &WindowsMediaPlayer::Disconnect, [&](int) {
        std::fprintf(stderr, "disconnected\n");
        app.quit();
    });
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    clock_.start();
    player.setURL(url);
    app.exec();

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 +
                       usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
    const qint64 first = firstBufferNs.load();
    std::printf("first_buffer_ms %.1f\n", first < 0 ? -1.0 : first / 1e6);
    std::printf("cpu_s %.3f\n", cpu);
    std::printf("peak_rss_kib %ld\n", usage.ru_maxrss);
    std::printf("stalls %d\n", stalls);
    std::printf("bitrate %d\n", player.network.bitRate());
    std::printf("title %s\n", qPrintable(player.currentMedia.name()));
    return exitCode;
}
