// What a station start costs for good: hundreds of starts of the media player control against a
// real Icecast server must leave the process's memory, threads and descriptors where the first
// few left them, and no GStreamer object of a finished start alive. GStreamer's leak tracer
// counts the live objects; it has to be switched on before GStreamer starts, so this is a test
// program of its own.
#include "platform/wmp/WindowsMediaPlayer.h"
#include "support/Icecast.h"
#include "support/QtEventLoop.h"

#include <dirent.h>
#include <unistd.h>

#include <gst/gst.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

namespace {

// Enough starts for a leak of a few kilobytes a start to stand out of the allocator's noise.
// VOLNAR_RESOURCE_STARTS sets fewer for a quick look by hand.
constexpr int kWarmUpStarts = 20;
constexpr int kDefaultStarts = 300;
constexpr int kTrackedStarts = 20;
constexpr long kRssSlackKiB = 2 * 1024;
constexpr int kPoolSlack = 4;

struct Usage {
    long rssKiB = 0;
    int threads = 0;
    int fds = 0;
};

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

Usage ReadUsage() {
    Usage usage;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        long size = 0;
        long resident = 0;
        if (std::fscanf(statm, "%ld %ld", &size, &resident) == 2) {
            usage.rssKiB = resident * (::sysconf(_SC_PAGESIZE) / 1024);
        }
        std::fclose(statm);
    }
    usage.threads = CountEntries("/proc/self/task");
    usage.fds = CountEntries("/proc/self/fd") - 1;  // less the one opendir holds
    return usage;
}

GstTracer* LeaksTracer() {
    GstTracer* found = nullptr;
    GList* tracers = gst_tracing_get_active_tracers();
    for (GList* item = tracers; item != nullptr; item = item->next) {
        if (found == nullptr && g_strcmp0(G_OBJECT_TYPE_NAME(item->data), "GstLeaksTracer") == 0) {
            found = GST_TRACER(gst_object_ref(item->data));
        }
    }
    g_list_free_full(tracers, gst_object_unref);
    return found;
}

struct Activity {
    std::map<std::string, int> growth;  // objects created less objects destroyed, by type name
    int elementsCreated = 0;
};

// What happened since tracking started. The tracer's list of live objects would take the objects
// over (it is meant for the end of a program); its activity checkpoints only name them.
Activity Checkpoint(GstTracer* tracer) {
    Activity activity;
    GstStructure* checkpoint = nullptr;
    g_signal_emit_by_name(tracer, "activity-get-checkpoint", &checkpoint);
    if (checkpoint == nullptr) {
        return activity;
    }
    const auto count = [&](const char* field, int sign) {
        const GValue* list = gst_structure_get_value(checkpoint, field);
        for (guint i = 0; list != nullptr && i < gst_value_list_get_size(list); ++i) {
            const GstStructure* object = gst_value_get_structure(gst_value_list_get_value(list, i));
            if (const gchar* type = gst_structure_get_string(object, "type-name")) {
                activity.growth[type] += sign;
                if (sign > 0 && g_type_is_a(g_type_from_name(type), GST_TYPE_ELEMENT)) {
                    ++activity.elementsCreated;
                }
            }
        }
    };
    count("objects-created-list", 1);
    count("objects-removed-list", -1);
    gst_structure_free(checkpoint);
    return activity;
}

std::string Leftovers(const std::map<std::string, int>& growth) {
    std::string text;
    for (const auto& [type, count] : growth) {
        if (count > 0) {
            text += type + " +" + std::to_string(count) + "\n";
        }
    }
    return text;
}

// Everything the control posted to itself is handled, and what it released is gone.
void Settle() {
    WaitUntil([] { return false; }, 300);
    QCoreApplication::sendPostedEvents();
}

class WmpResourcesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Before the first player starts GStreamer.
        // Buffers and memories are left out: there are hundreds of them a second, and what holds
        // them (elements, pads, messages, events) is tracked.
        g_setenv("GST_TRACERS", "leaks(GstObject,GstMessage,GstEvent,GstQuery,GstCaps,GstTagList)",
                 TRUE);
        TestApplication();
        IcecastMount mp3;
        IcecastMount vorbis{QStringLiteral("/v.ogg"), IcecastCodec::Vorbis, 96, 2, 44100};
        server_ = std::make_unique<Icecast>(std::vector<IcecastMount>{mp3, vorbis});
    }
    static void TearDownTestSuite() { server_.reset(); }
    void SetUp() override { ASSERT_TRUE(server_->IsRunning()) << server_->Error().toStdString(); }

    static std::unique_ptr<Icecast> server_;
};

std::unique_ptr<Icecast> WmpResourcesTest::server_;

TEST_F(WmpResourcesTest, StartsLeaveNoMemoryThreadsDescriptorsOrGStreamerObjects) {
    WindowsMediaPlayer player;
    const QString urls[] = {server_->Url(QStringLiteral("/m.mp3")),
                            server_->Url(QStringLiteral("/v.ogg"))};
    int starts = 0;
    // GStreamer 1.22 fails about one start in a few hundred of this rapid kind at once
    // ("Internal data stream error"), before and after the mends here alike; such a start is
    // made again, as the resources are what this test is about.
    const auto start = [&] {
        const QString& url = urls[starts++ % 2];
        for (int attempt = 0; attempt < 2; ++attempt) {
            player.setURL(url);
            if (WaitUntil([&] { return player.playState() == 3 || player.playState() == 0; }) &&
                player.playState() == 3) {
                return true;
            }
        }
        return false;
    };
    const auto run = [&](int count) {
        for (int i = 0; i < count; ++i) {
            if (!start()) {
                return false;
            }
        }
        player.controls.stop();
        Settle();
        return true;
    };

    const char* startsSetting = std::getenv("VOLNAR_RESOURCE_STARTS");
    const int kStarts = startsSetting != nullptr ? std::atoi(startsSetting) : kDefaultStarts;
    ASSERT_TRUE(run(kWarmUpStarts)) << player.errorDescription().toStdString();
    const Usage before = ReadUsage();
    ASSERT_TRUE(run(kStarts)) << "start " << starts << ": "
                              << player.errorDescription().toStdString();
    const Usage after = ReadUsage();
    std::printf(
        "%d starts: RSS %ld -> %ld KiB (%.1f KiB a start), threads %d -> %d, fds %d -> %d\n",
        kStarts, before.rssKiB, after.rssKiB,
        static_cast<double>(after.rssKiB - before.rssKiB) / kStarts, before.threads, after.threads,
        before.fds, after.fds);
    EXPECT_LE(after.rssKiB - before.rssKiB, kRssSlackKiB);
    // GLib's and GStreamer's thread pools keep a few idle threads for a while; a leak of one a
    // start would be hundreds.
    EXPECT_LE(after.threads, before.threads + kPoolSlack);
    EXPECT_LE(after.fds, before.fds + kPoolSlack);

    // The tracer's bookkeeping grows with every object it sees, so it counts apart from the
    // memory measured above.
    GstTracer* tracer = LeaksTracer();
    ASSERT_NE(tracer, nullptr) << "GST_TRACERS=leaks did not take";
    g_signal_emit_by_name(tracer, "activity-start-tracking");
    const bool ran = run(kTrackedStarts);
    const Activity activity = Checkpoint(tracer);
    g_signal_emit_by_name(tracer, "activity-stop-tracking");
    gst_object_unref(tracer);
    ASSERT_TRUE(ran) << player.errorDescription().toStdString();
    // Every start makes a source and decoders: the tracer must have seen them come and go.
    EXPECT_GT(activity.elementsCreated, kTrackedStarts) << "the tracer does not see elements";
    EXPECT_EQ(Leftovers(activity.growth), std::string())
        << "GStreamer objects of finished starts are still alive";
}

}  // namespace
