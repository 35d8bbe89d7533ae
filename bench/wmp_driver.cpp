// Plays one address through the media player control for a while and prints what a start costs:
// the time from the URL write to the first buffer at the audio sink (preroll) and to the first
// sample the sink renders (sound), CPU seconds, peak RSS, and how often playback stalled for
// buffering after it had started. With --starts N it starts the address N times over instead and
// prints the resident memory, threads and descriptors a start leaves behind.
//
//   wmp_driver URL [SECONDS] [--events]
//   wmp_driver URL --starts N [--warm-up W]
//
// The sink is the control's own (autoaudiosink, or VOLNAR_GST_AUDIOSINK when set). The first
// rendered sample is read from basesink's own "rendering object" debug line, the line
// bench/wmp_first_sample.sh reads from gst-launch-1.0 as well, so both are measured alike.
#include "platform/wmp/WindowsMediaPlayer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <dirent.h>
#include <gst/gst.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace {

std::atomic<qint64> firstBufferNs{-1};
std::atomic<qint64> firstRenderNs{-1};
QElapsedTimer clock_;

GstPadProbeReturn OnSinkBuffer(GstPad*, GstPadProbeInfo*, gpointer) {
    qint64 expected = -1;
    firstBufferNs.compare_exchange_strong(expected, clock_.nsecsElapsed());
    return GST_PAD_PROBE_REMOVE;
}

// Called on the streaming thread for every basesink debug line while the first render is awaited.
void OnDebugLine(GstDebugCategory* category, GstDebugLevel level, const gchar*, const gchar*, gint,
                 GObject*, GstDebugMessage* message, gpointer) {
    if (level != GST_LEVEL_DEBUG || firstRenderNs.load() >= 0 ||
        std::strcmp(gst_debug_category_get_name(category), "basesink") != 0) {
        return;
    }
    const gchar* text = gst_debug_message_get(message);
    if (text != nullptr && std::strncmp(text, "rendering object", 16) == 0) {
        qint64 expected = -1;
        firstRenderNs.compare_exchange_strong(expected, clock_.nsecsElapsed());
    }
}

int CountEntries(const char* folder) {
    int count = 0;
    if (DIR* dir = ::opendir(folder)) {
        while (const dirent* entry = ::readdir(dir)) {
            count += entry->d_name[0] != '.' ? 1 : 0;
        }
        ::closedir(dir);
    }
    return count;
}

long RssKiB() {
    long size = 0;
    long resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &size, &resident) != 2) {
            resident = 0;
        }
        std::fclose(statm);
    }
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

void Spin(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
}

// Starts url count times, each until it plays, and prints what the starts after the warm-up
// left behind.
int RunStarts(WindowsMediaPlayer& player, const QString& url, int count, int warmUp) {
    // A start that fails at once (GStreamer's rare "Internal data stream error" under this rapid
    // kind of use) is made again and counted.
    int retries = 0;
    const auto start = [&] {
        for (int attempt = 0; attempt < 2; ++attempt) {
            player.setURL(url);
            Spin([&] { return player.playState() == 3 || player.playState() == 0; }, 60000);
            if (player.playState() == 3) {
                return true;
            }
            ++retries;
        }
        return false;
    };
    const auto settle = [&] {
        player.controls.stop();
        Spin([] { return false; }, 300);
    };
    for (int i = 0; i < warmUp; ++i) {
        if (!start()) {
            std::fprintf(stderr, "start %d failed: %s\n", i, qPrintable(player.errorDescription()));
            return 1;
        }
    }
    settle();
    const long rssBefore = RssKiB();
    const int threadsBefore = CountEntries("/proc/self/task");
    const int fdsBefore = CountEntries("/proc/self/fd");
    for (int i = 0; i < count; ++i) {
        if (!start()) {
            std::fprintf(stderr, "start %d failed: %s\n", warmUp + i,
                         qPrintable(player.errorDescription()));
            return 1;
        }
    }
    settle();
    const long rssAfter = RssKiB();
    std::printf("starts %d (after %d to warm up)\n", count, warmUp);
    std::printf("rss_kib %ld -> %ld\n", rssBefore, rssAfter);
    std::printf("rss_per_start_kib %.1f\n", static_cast<double>(rssAfter - rssBefore) / count);
    std::printf("threads %d -> %d\n", threadsBefore, CountEntries("/proc/self/task"));
    std::printf("fds %d -> %d\n", fdsBefore, CountEntries("/proc/self/fd"));
    std::printf("failed_starts_made_again %d\n", retries);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s URL [SECONDS] [--events] | URL --starts N [--warm-up W]\n",
                     argv[0]);
        return 2;
    }
    const QString url = QString::fromLocal8Bit(argv[1]);
    int seconds = 10;
    bool events = false;
    int starts = 0;
    int warmUp = 20;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--events") == 0) {
            events = true;
        } else if (std::strcmp(argv[i], "--starts") == 0 && i + 1 < argc) {
            starts = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--warm-up") == 0 && i + 1 < argc) {
            warmUp = std::atoi(argv[++i]);
        } else {
            seconds = std::atoi(argv[i]);
        }
    }

    WindowsMediaPlayer player;  // starts GStreamer
    if (starts > 0) {
        return RunStarts(player, url, starts, warmUp);
    }
    if (GstElement* sink = player.audioSink()) {
        GstPad* pad = gst_element_get_static_pad(sink, "sink");
        if (pad != nullptr) {
            gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, &OnSinkBuffer, nullptr, nullptr);
            gst_object_unref(pad);
        }
    }
    if (std::getenv("GST_DEBUG") == nullptr) {
        gst_debug_remove_log_function(gst_debug_log_default);
    }
    gst_debug_add_log_function(&OnDebugLine, nullptr, nullptr);
    gst_debug_set_threshold_for_name("basesink", GST_LEVEL_DEBUG);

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
    const qint64 render = firstRenderNs.load();
    std::printf("first_buffer_ms %.1f\n", first < 0 ? -1.0 : first / 1e6);
    std::printf("first_sample_ms %.1f\n", render < 0 ? -1.0 : render / 1e6);
    std::printf("cpu_s %.3f\n", cpu);
    std::printf("peak_rss_kib %ld\n", usage.ru_maxrss);
    std::printf("stalls %d\n", stalls);
    std::printf("bitrate %d\n", player.network.bitRate());
    std::printf("title %s\n", qPrintable(player.currentMedia.name()));
    return exitCode;
}
