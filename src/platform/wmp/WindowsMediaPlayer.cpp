// How GStreamer's states and bus messages become the control's playState and events.
//
// clang-format off
//   What happens                                   playState                 events, in this order
//   ---------------------------------------------  ------------------------  ----------------------------------
//   URL written (playlist resolving, opening)      9 transitioning           PlayStateChange(9)
//   an entry is opened (pipeline to PAUSED)        7 waiting                 PlayStateChange(7)
//   its audio reaches the sink (STREAM_START or    6 buffering, progress %   Buffering(true), PlayStateChange(6)
//     ASYNC_DONE), or a real underrun while
//     playing (see below)
//   BUFFERING 100                                  (pipeline set PLAYING)    Buffering(false)
//   pipeline STATE_CHANGED to PLAYING              3 playing                 PlayStateChange(3)
//   controls.pause (pipeline PAUSED)               2 paused                  PlayStateChange(2)
//   controls.stop (pipeline NULL)                  1 stopped                 PlayStateChange(1)
//   ERROR or EOS before the entry ever played, or its connect limit passed:
//     the URL's own answer was a playlist          9 transitioning           PlayStateChange(9)
//     another playlist entry left                  7 waiting (next entry)    PlayStateChange(7)
//     none left (refused, 404, not audio, no host) 0 undefined               PlayStateChange(0), Error
//   EOS or ERROR after it played (ended, dropped)  8 ended, then 1 stopped   PlayStateChange(8), Disconnect,
//                                                                            [Error when it was an ERROR],
//                                                                            PlayStateChange(1)
//   WARNING                                        unchanged                 Warning
//   every playState change, a new title            unchanged                 StatusChange
// clang-format on
//
// Only audio buffers. queue2 reports its level as soon as the server answers, whatever the answer
// is: an HTML page filled it to 100 % and was shown as buffering before decodebin found nothing
// to decode it with. The levels of an entry are held back until its decoded audio reaches the
// sink (STREAM_START, which the sink posts when playbin links a decoded audio stream to it, or
// ASYNC_DONE); an answer that never gets there ends in Error with playState 0, like an address
// that does not open.
//
// Buffering. The pipeline waits in PAUSED until queue2 reports 100 %, and once the entry plays
// only a queue that has run dry (below kUnderrunPercent) pauses it again; lesser dips, as when
// the decoder's queues draw the first burst downstream at the start, are only reported through
// bufferingProgress. queue2's limits are playbin's own (2 s). Left at its default, playbin's
// buffer-size lets uridecodebin size queue2 in bytes for those 2 s at the stream's bit rate once
// a decoder announces it (MP3, AAC, Vorbis): with a server's usual burst on connect, 100 % then
// comes with the first burst and means two seconds of audio really queued. An explicit 2 MiB
// turned that off, and queue2 measured by its own estimate of the arrival rate, which the burst
// inflates: an Ogg Vorbis station took 3 s more to start than gst-launch-1.0 playbin's 0.8 s.
// Opus announces no bit rate and still waits for that estimate, as gst-launch-1.0 does (about
// 4 s on a local Icecast).
//
// An address that is neither a stream nor a playlist by its name is opened as it is; when the
// entry fails and its answer (Content-Type, first bytes) is a playlist, it is fetched and resolved
// as one then. Asking the server first cost every such station a second connection.
//
// Connect limits. With setConnectTimeout, every entry of a playlist but the last gets its share of
// what is left of the program's time-out (at least kMinEntryConnectMs) to show audio; one that
// does not is given up like a refused one, so that a hanging first entry cannot hide a working
// later one before the program gives the station up.
//
// Between entries, stations and after a stop the pipeline goes to NULL. Resting in READY
// instead (which keeps more of playbin for the next start) made some starts fail at once, the
// entry after a failed one most often ("Internal data stream error", "Could not determine type
// of stream"). Through NULL playsink builds its audio chain anew at every start: see
// ReleaseConverterVolume for what GStreamer 1.22 leaves of the old one.
//
// Threads: everything here runs on the UI thread except what GStreamer calls on its own threads:
// OnBusSync (streaming threads) takes over the message, stamps it with the current generation
// and posts an owning event to the UI thread; posted events keep their order. The generation is
// bumped on the UI thread after the pipeline has been brought to NULL (all streaming threads
// joined), so every message of a previous entry carries an older number and is dropped on
// arrival. OnSourceData (the source's streaming thread) copies the first bytes under sniffMutex;
// OnSinkElementAdded reads the atomic linearVolume; ReleaseConverterVolume runs where playsink
// frees its converter and touches nothing of ours.
#include "platform/wmp/WindowsMediaPlayer.h"

#include "platform/net/Download.h"
#include "platform/net/Playlist.h"
#include "platform/net/PlaylistJob.h"
#include "platform/os/TextFile.h"
#include "platform/wmp/ElementFactoryName.h"
#include "platform/wmp/IcyHttpSource.h"
#include "platform/wmp/RecordingTap.h"
#include "platform/wmp/TimedId3Tap.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>

#include <gst/audio/gstaudiobasesink.h>
#include <gst/audio/streamvolume.h>
#include <gst/gst.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string>
#include <utility>

namespace {

struct GstObjectDeleter {
    void operator()(gpointer object) const { gst_object_unref(object); }
};
using ElementPtr = std::unique_ptr<GstElement, GstObjectDeleter>;
using BusPtr = std::unique_ptr<GstBus, GstObjectDeleter>;

struct GstMessageDeleter {
    void operator()(GstMessage* message) const { gst_message_unref(message); }
};
using MessagePtr = std::unique_ptr<GstMessage, GstMessageDeleter>;

struct GErrorDeleter {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

struct GFreeDeleter {
    void operator()(gpointer p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<gchar, GFreeDeleter>;

struct TagListDeleter {
    void operator()(GstTagList* tags) const { gst_tag_list_unref(tags); }
};
using TagListPtr = std::unique_ptr<GstTagList, TagListDeleter>;

// playbin's GstPlayFlags (the enum is not in the public headers).
constexpr guint kPlayFlagAudio = 1u << 1;
constexpr guint kPlayFlagSoftVolume = 1u << 4;
constexpr guint kPlayFlagBuffering = 1u << 8;

// The device sink's segment and buffer. The sound server asks for a segment whenever one has
// played, and the sink's thread wakes to write it: with GStreamer's 10 ms segments that was the
// busiest work of a playing station. 40 ms in a 400 ms buffer took a third less CPU on
// PulseAudio, and the first sound comes about 80 ms later (of 1.3 s on a local server).
constexpr gint64 kDeviceSegmentUs = 40000;
constexpr gint64 kDeviceBufferUs = 400000;

// While playing, only a queue this empty is an underrun worth pausing for.
constexpr int kUnderrunPercent = 1;
// Enough of an answer to tell a playlist from anything else (PlaylistFormatByContent).
constexpr std::size_t kSniffBytes = 4096;
// Redirects to another kind of address that the http source hands over for one entry.
constexpr int kMaxRedirectHandovers = 3;

const QEvent::Type kBusMessageEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// Carries one bus message to the UI thread and owns it.
class BusMessageEvent final : public QEvent {
public:
    BusMessageEvent(MessagePtr message, std::uint64_t generation)
        : QEvent(kBusMessageEvent), message_(std::move(message)), generation_(generation) {}

    GstMessage* message() const { return message_.get(); }
    std::uint64_t generation() const { return generation_; }

private:
    MessagePtr message_;
    std::uint64_t generation_;
};

// GStreamer's FFmpeg plugin maps FFmpeg's libraries and about a hundred of theirs (filters, video
// codecs, speech synthesis): about 27 MiB of memory. A station in MP3, the format of most, never
// needs it once two choices are changed in this process:
// - MP3 is decoded by libmpg123, which GStreamer ranks alike with FFmpeg's decoder and would pass
//   over by name. A rank the user set in GST_PLUGIN_FEATURE_RANK wins.
// - The plugin's type finders go: they recognise game and video containers (4xm, film_cpk,
//   wc3movie and the like) and were loaded whenever the first bytes of a stream left the MP3
//   finder short of certainty, as the first small read of a station can.
// Other formats keep GStreamer's usual decoders.
void PreferLeanDecoding() {
    GstRegistry* registry = gst_registry_get();
    if (g_getenv("GST_PLUGIN_FEATURE_RANK") == nullptr) {
        if (GstPluginFeature* decoder = gst_registry_lookup_feature(registry, "mpg123audiodec")) {
            gst_plugin_feature_set_rank(decoder, GST_RANK_PRIMARY);
            gst_object_unref(decoder);
        }
    }
    GList* finders = gst_registry_get_feature_list_by_plugin(registry, "libav");
    for (GList* item = finders; item != nullptr; item = item->next) {
        auto* feature = static_cast<GstPluginFeature*>(item->data);
        if (GST_IS_TYPE_FIND_FACTORY(feature)) {
            gst_registry_remove_feature(registry, feature);
        }
    }
    gst_plugin_feature_list_free(finders);
}

// Whether an element works on pictures or text alone: its class names video, image or subtitles
// and no audio ("Codec/Decoder/Video", "Sink/Video", "Codec/Parser/Subtitle").
bool HandlesPicturesOrTextOnly(GstElementFactory* factory) {
    const gchar* klass = gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS);
    if (klass == nullptr) {
        return false;
    }
    gchar** words = g_strsplit(klass, "/", -1);
    const bool pictures = !g_strv_contains(words, "Audio") &&
                          (g_strv_contains(words, "Video") || g_strv_contains(words, "Image") ||
                           g_strv_contains(words, "Subtitle"));
    g_strfreev(words);
    return pictures;
}

// playbin picks decoders and sinks by matching a stream's caps against the pad templates of every
// ranked decoder, parser and sink in the registry, and keeps each template's caps once parsed.
// Video decoders and sinks list every pixel format they take: on a machine with GStreamer's usual
// plugins, about 380 ranked elements whose parsed caps took some 2 MiB of memory at the first
// station, for an audio-only player. They leave this process's registry (playbin never made a
// video chain here: its video flag is off). A stream with a picture in it still plays its audio;
// decodebin leaves the picture undecoded.
void DropPictureElements() {
    GstRegistry* registry = gst_registry_get();
    GList* factories = gst_registry_get_feature_list(registry, GST_TYPE_ELEMENT_FACTORY);
    for (GList* item = factories; item != nullptr; item = item->next) {
        auto* factory = static_cast<GstElementFactory*>(item->data);
        if (HandlesPicturesOrTextOnly(factory)) {
            gst_registry_remove_feature(registry, GST_PLUGIN_FEATURE(factory));
        }
    }
    gst_plugin_feature_list_free(factories);
}

void InitGStreamerOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Stations that do not send UTF-8 titles or names are Russian ones sending Windows-1251
        // as a rule. GStreamer's ICY code keeps valid UTF-8 as it is and tries this encoding
        // before the locale's, so neither kind comes out as mojibake. A value the user set wins.
        g_setenv("GST_ICY_TAG_ENCODING", "WINDOWS-1251", FALSE);
        gst_init(nullptr, nullptr);
        // GStreamer's own http source refuses a header line longer than a few tens of KB, which
        // some stations send in icy-name: http:// goes to ours, which cuts such a line.
        RegisterIcyHttpSource();
        PreferLeanDecoding();
        DropPictureElements();
    });
}

// Debian's GStreamer has no MMS source; Windows Media servers answer the same path over HTTP
// (MMSH), so the MMS forms are opened as HTTP.
QString PlayableUri(const QString& url) {
    for (const auto& scheme :
         {QStringLiteral("mms://"), QStringLiteral("mmsh://"), QStringLiteral("mmst://")}) {
        if (url.startsWith(scheme, Qt::CaseInsensitive)) {
            return QStringLiteral("http://") + url.mid(scheme.size());
        }
    }
    return url;
}

ElementPtr MakeAudioSink() {
    // Tests and headless machines name their sink here, for example "fakesink sync=true".
    const char* description = std::getenv("VOLNAR_GST_AUDIOSINK");
    if (description != nullptr && description[0] != '\0') {
        GError* rawError = nullptr;
        GstElement* bin = gst_parse_bin_from_description(description, TRUE, &rawError);
        const ErrorPtr error(rawError);
        if (bin != nullptr && !error) {
            return ElementPtr(GST_ELEMENT(gst_object_ref_sink(bin)));
        }
        if (bin != nullptr) {
            gst_object_unref(gst_object_ref_sink(bin));
        }
        g_warning("VOLNAR_GST_AUDIOSINK \"%s\" is not usable (%s); using autoaudiosink",
                  description, error ? error->message : "unknown error");
    }
    GstElement* sink = gst_element_factory_make("autoaudiosink", "audiosink");
    return sink != nullptr ? ElementPtr(GST_ELEMENT(gst_object_ref_sink(sink))) : ElementPtr();
}

// A stream's title travels with its audio: playbin posts it once the audio that follows it is
// played, after the whole buffer. A station's first title would then come after the playing
// state, when the program has already read currentMedia.name. The ICY demuxer's tags are also
// posted the moment the demuxer reads them from the network (on the streaming thread); the later
// in-band copy then changes nothing.
GstPadProbeReturn OnIcyTagEvent(GstPad* pad, GstPadProbeInfo* info, gpointer /*data*/) {
    GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
    if (event != nullptr && GST_EVENT_TYPE(event) == GST_EVENT_TAG) {
        GstTagList* tags = nullptr;
        gst_event_parse_tag(event, &tags);
        if (GstElement* demuxer = gst_pad_get_parent_element(pad)) {
            gst_element_post_message(
                demuxer, gst_message_new_tag(GST_OBJECT(demuxer), gst_tag_list_copy(tags)));
            gst_object_unref(demuxer);
        }
    }
    return GST_PAD_PROBE_OK;
}

void OnIcyPadAdded(GstElement* /*demuxer*/, GstPad* pad, gpointer /*data*/) {
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, &OnIcyTagEvent, nullptr, nullptr);
}

// playsink builds its audio chain anew at every start after NULL, with a converter bin
// (GstPlaySinkAudioConvert) that makes a soft-volume element, and GStreamer 1.22's converter
// never drops that element when it is freed: a volume element and its two pads stayed alive for
// every start (seen with GST_TRACERS=leaks). We hold a reference of our own to it and, once the
// converter is gone (its data is freed after its own finalize), drop ours and the one the
// converter left, if it did leave one: a volume element that nothing else holds has no parent
// and exactly our reference and the stale one. A GStreamer that frees it itself leaves only ours.
void ReleaseConverterVolume(gpointer data) {
    auto* volume = static_cast<GstObject*>(data);
    const bool stale =
        GST_OBJECT_PARENT(volume) == nullptr && g_atomic_int_get(&G_OBJECT(volume)->ref_count) == 2;
    gst_object_unref(volume);
    if (stale) {
        gst_object_unref(volume);
    }
}

void OnElementSetup(GstElement* /*playbin*/, GstElement* element, gpointer /*data*/) {
    AttachRecordingTap(element);
    AttachTimedId3Tap(element);
    if (g_strcmp0(G_OBJECT_TYPE_NAME(element), "GstPlaySinkAudioConvert") == 0) {
        GstElement* volume = nullptr;
        g_object_get(element, "volume-element", &volume, nullptr);
        if (volume != nullptr) {
            g_object_set_data_full(G_OBJECT(element), "volnar-converter-volume", volume,
                                   &ReleaseConverterVolume);
        }
        return;
    }
    if (g_strcmp0(ElementFactoryName(element), "icydemux") == 0) {
        g_signal_connect(element, "pad-added", G_CALLBACK(&OnIcyPadAdded), nullptr);
    }
}

}  // namespace

struct WindowsMediaPlayer::Pipeline {
    ElementPtr playbin;
    ElementPtr audioSink;
    BusPtr bus;
    // settings.volume on the linear scale; written on the UI thread, read where a sink is made.
    std::atomic<double> linearVolume{0.0};
    // The first bytes of the current entry's answer, copied on the source's streaming thread;
    // emptied on the UI thread while the pipeline is in NULL.
    mutable std::mutex sniffMutex;
    std::string sniff;  // guarded by sniffMutex
    // Bit rates by source, best first: the codec header's, the server's icy-br, the measured one.
    int nominalBitrate = 0;
    int icyBitrate = 0;
    int measuredBitrate = 0;

    // A sync handler that answers GST_BUS_DROP owns the message it was given: every message,
    // wanted or not, is released here or by the event that carries it.
    static GstBusSyncReply OnBusSync(GstBus*, GstMessage* rawMessage, gpointer data) {
        MessagePtr message(rawMessage);
        auto* player = static_cast<WindowsMediaPlayer*>(data);
        switch (GST_MESSAGE_TYPE(rawMessage)) {
            case GST_MESSAGE_STATE_CHANGED:
                // Only the pipeline's own state matters; its children post hundreds of these.
                if (GST_MESSAGE_SRC(rawMessage) != GST_OBJECT(player->pipeline_->playbin.get())) {
                    return GST_BUS_DROP;
                }
                break;
            case GST_MESSAGE_ELEMENT:
                if (!gst_message_has_name(rawMessage, "http-headers") &&
                    !gst_message_has_name(rawMessage, "redirect")) {
                    return GST_BUS_DROP;
                }
                break;
            case GST_MESSAGE_ERROR:
            case GST_MESSAGE_WARNING:
            case GST_MESSAGE_EOS:
            case GST_MESSAGE_STREAM_START:
            case GST_MESSAGE_BUFFERING:
            case GST_MESSAGE_TAG:
            case GST_MESSAGE_ASYNC_DONE:
            case GST_MESSAGE_CLOCK_LOST:
            case GST_MESSAGE_LATENCY:
                break;
            default:
                return GST_BUS_DROP;
        }
        // Qt takes ownership of posted events, and the event of the message.
        QCoreApplication::postEvent(
            player, new BusMessageEvent(std::move(message), player->generation_.load()));
        return GST_BUS_DROP;
    }

    // autoaudiosink makes a new device sink (pulsesink) at every start, and playsink hands its
    // volume only to the first device sink it meets (GStreamer 1.22): every later station and
    // every reconnect played at the sound server's default, 100 %, while the slider showed the
    // set volume. A sink with a volume of its own gets ours the moment it is made, before it
    // opens its stream, so that not even the first samples are too loud.
    //
    // The device sink autoaudiosink picks also gets longer segments (see kDeviceSegmentUs); a
    // sink named in VOLNAR_GST_AUDIOSINK keeps its own.
    static void OnSinkElementAdded(GstBin*, GstBin* parent, GstElement* element, gpointer data) {
        const auto* pipeline = static_cast<const Pipeline*>(data);
        if (GST_IS_STREAM_VOLUME(element)) {
            gst_stream_volume_set_volume(GST_STREAM_VOLUME(element),
                                         GST_STREAM_VOLUME_FORMAT_LINEAR,
                                         pipeline->linearVolume.load());
        }
        if (GST_IS_AUDIO_BASE_SINK(element) &&
            g_strcmp0(ElementFactoryName(GST_ELEMENT(parent)), "autoaudiosink") == 0) {
            g_object_set(element, "latency-time", kDeviceSegmentUs, "buffer-time", kDeviceBufferUs,
                         nullptr);
        }
    }

    // The source of every entry (ours for http, GStreamer's for https) hands its first bytes over
    // as well.
    static void OnSourceSetup(GstElement*, GstElement* source, gpointer data) {
        if (GstPad* pad = gst_element_get_static_pad(source, "src")) {
            gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, &OnSourceData, data, nullptr);
            gst_object_unref(pad);
        }
    }

    static GstPadProbeReturn OnSourceData(GstPad*, GstPadProbeInfo* info, gpointer data) {
        auto* pipeline = static_cast<Pipeline*>(data);
        GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
        const std::lock_guard lock(pipeline->sniffMutex);
        const std::size_t room = kSniffBytes - pipeline->sniff.size();
        const std::size_t offset = pipeline->sniff.size();
        pipeline->sniff.resize(offset + std::min<std::size_t>(room, gst_buffer_get_size(buffer)));
        gst_buffer_extract(buffer, 0, pipeline->sniff.data() + offset,
                           pipeline->sniff.size() - offset);
        return pipeline->sniff.size() < kSniffBytes ? GST_PAD_PROBE_OK : GST_PAD_PROBE_REMOVE;
    }

    std::string Sniff() const {
        const std::lock_guard lock(sniffMutex);
        return sniff;
    }

    void ResetBitrates() { nominalBitrate = icyBitrate = measuredBitrate = 0; }
    int Bitrate() const {
        return nominalBitrate != 0 ? nominalBitrate
                                   : (icyBitrate != 0 ? icyBitrate : measuredBitrate);
    }
};

void WMPControls::play() {
    player_.Play();
}

void WMPControls::pause() {
    player_.Pause();
}

void WMPControls::stop() {
    player_.Stop();
}

void WMPSettings::setVolume(int volume) {
    volume_ = std::clamp(volume, 0, 100);
    player_.ApplyVolume();
}

WindowsMediaPlayer::WindowsMediaPlayer(QObject* parent)
    : QObject(parent),
      pipeline_(std::make_unique<Pipeline>()),
      playlistJob_(new PlaylistJob(this)),
      entryLimit_(new QTimer(this)) {
    entryLimit_->setSingleShot(true);
    connect(entryLimit_, &QTimer::timeout, this, [this] {
        HandleFailure(
            QStringLiteral("no answer within %1 s").arg(entryLimit_->interval() / 1000.0));
    });
    connect(playlistJob_, &PlaylistJob::Resolved, this, &WindowsMediaPlayer::OnResolved);
}

void WindowsMediaPlayer::Prepare() {
    EnsurePipeline();
}

bool WindowsMediaPlayer::EnsurePipeline() {
    // GStreamer and its plugins load here, at the first need, not while the program starts.
    if (pipeline_->playbin || pipelineTried_) {
        return pipeline_->playbin != nullptr;
    }
    pipelineTried_ = true;
    InitGStreamerOnce();
    GstElement* playbin = gst_element_factory_make("playbin", "wmp");
    if (playbin == nullptr) {
        g_critical("GStreamer's playbin is missing: install gstreamer1.0-plugins-base");
        return false;
    }
    pipeline_->playbin.reset(GST_ELEMENT(gst_object_ref_sink(playbin)));
    pipeline_->audioSink = MakeAudioSink();
    // playbin's own buffer limits: see "Buffering" above.
    g_object_set(playbin, "flags", kPlayFlagAudio | kPlayFlagSoftVolume | kPlayFlagBuffering,
                 nullptr);
    if (pipeline_->audioSink) {
        g_object_set(playbin, "audio-sink", pipeline_->audioSink.get(), nullptr);
        if (GST_IS_BIN(pipeline_->audioSink.get())) {
            g_signal_connect(pipeline_->audioSink.get(), "deep-element-added",
                             G_CALLBACK(&Pipeline::OnSinkElementAdded), pipeline_.get());
        }
    }
    g_signal_connect(playbin, "element-setup", G_CALLBACK(&OnElementSetup), nullptr);
    g_signal_connect(playbin, "source-setup", G_CALLBACK(&Pipeline::OnSourceSetup),
                     pipeline_.get());
    pipeline_->bus.reset(gst_element_get_bus(playbin));
    gst_bus_set_sync_handler(pipeline_->bus.get(), &Pipeline::OnBusSync, this, nullptr);
    ApplyVolume();
    return true;
}

WindowsMediaPlayer::~WindowsMediaPlayer() {
    if (pipeline_->playbin) {
        gst_element_set_state(pipeline_->playbin.get(), GST_STATE_NULL);
        gst_bus_set_sync_handler(pipeline_->bus.get(), nullptr, nullptr, nullptr);
    }
}

GstElement* WindowsMediaPlayer::audioSink() const {
    return pipeline_->audioSink.get();
}

void WindowsMediaPlayer::setURL(const QString& url) {
    url_ = url;
    if (!EnsurePipeline()) {
        return;
    }
    playlistJob_->Cancel();
    entryLimit_->stop();
    gst_element_set_state(pipeline_->playbin.get(), GST_STATE_NULL);
    ++generation_;
    entries_.clear();
    entryIndex_ = 0;
    replyResolved_ = false;
    errorDescription_.clear();
    buffering_ = false;
    ResetMediaInfo();
    if (url.isEmpty()) {
        target_ = Target::Stopped;
        SetPlayState(WMPPlayState::wmppsUndefined);
        return;
    }
    target_ = Target::Playing;
    connectClock_.start();
    SetPlayState(WMPPlayState::wmppsTransitioning);
    // An address that is not a playlist by its name is opened as it is, without asking the
    // server first: a stream then costs one connection. Should the answer be a playlist after
    // all, it is fetched as one then (ReplyIsPlaylist).
    playlistJob_->Start(url, /*probeUnknown=*/false);
}

void WindowsMediaPlayer::setConnectTimeout(int milliseconds) {
    connectTimeoutMs_ = std::max(0, milliseconds);
}

void WindowsMediaPlayer::OnResolved(const QStringList& urls, const QString& error) {
    if (target_ == Target::Stopped) {
        return;
    }
    if (urls.isEmpty()) {
        HandleFailure(error);
        return;
    }
    entries_ = urls;
    entryIndex_ = 0;
    OpenEntry();
}

void WindowsMediaPlayer::OpenEntry() {
    GstElement* playbin = pipeline_->playbin.get();
    gst_element_set_state(playbin, GST_STATE_NULL);
    ++generation_;
    buffering_ = false;
    hasPlayed_ = false;
    stationNameAsked_ = false;
    audioKnown_ = false;
    heldPercent_ = -1;
    bufferingShown_ = false;
    replyType_.clear();
    {
        const std::lock_guard lock(pipeline_->sniffMutex);
        pipeline_->sniff.clear();
    }
    pipeline_->ResetBitrates();
    network.bitRate_ = 0;
    network.bufferingProgress_ = 0;
    // A redirect handed over by the source opens the same entry at another address.
    if (redirectTarget_.isEmpty()) {
        redirectHops_ = 0;
    }
    const QByteArray uri =
        (redirectTarget_.isEmpty() ? PlayableUri(entries_.at(entryIndex_)) : redirectTarget_)
            .toUtf8();
    redirectTarget_.clear();
    g_object_set(playbin, "uri", uri.constData(), nullptr);
    SetPlayState(WMPPlayState::wmppsWaiting);
    StartEntryLimit();
    // Prerolling in PAUSED lets the buffering messages decide when playing starts.
    const GstStateChangeReturn result = gst_element_set_state(playbin, GST_STATE_PAUSED);
    if (result == GST_STATE_CHANGE_FAILURE) {
        HandleFailure(QStringLiteral("cannot open ") + QString::fromUtf8(uri));
    } else if (result == GST_STATE_CHANGE_NO_PREROLL && target_ == Target::Playing) {
        gst_element_set_state(playbin, GST_STATE_PLAYING);  // a live source buffers nothing
    }
}

void WindowsMediaPlayer::StartEntryLimit() {
    entryLimit_->stop();
    const qsizetype entriesLeft = entries_.size() - entryIndex_;
    if (connectTimeoutMs_ <= 0 || entriesLeft < 2) {
        return;  // the last entry has what is left of the program's own time-out
    }
    const qint64 left = connectTimeoutMs_ - connectClock_.elapsed();
    entryLimit_->start(static_cast<int>(std::max<qint64>(kMinEntryConnectMs, left / entriesLeft)));
}

void WindowsMediaPlayer::Play() {
    if (!pipeline_->playbin || url_.isEmpty()) {
        return;
    }
    switch (playState_) {
        case WMPPlayState::wmppsUndefined:
        case WMPPlayState::wmppsStopped:
        case WMPPlayState::wmppsMediaEnded:
        case WMPPlayState::wmppsReady:
            // Nothing is open: start over, from the playlist's first entry when there is one.
            if (entries_.isEmpty()) {
                setURL(url_);
            } else {
                target_ = Target::Playing;
                entryIndex_ = 0;
                connectClock_.start();
                OpenEntry();
            }
            return;
        default:
            break;
    }
    target_ = Target::Playing;
    if (!buffering_) {
        gst_element_set_state(pipeline_->playbin.get(), GST_STATE_PLAYING);
    }
}

void WindowsMediaPlayer::Pause() {
    if (!pipeline_->playbin || target_ == Target::Stopped) {
        return;
    }
    target_ = Target::Paused;
    if (playState_ == WMPPlayState::wmppsPlaying || playState_ == WMPPlayState::wmppsBuffering) {
        gst_element_set_state(pipeline_->playbin.get(), GST_STATE_PAUSED);
        SetPlayState(WMPPlayState::wmppsPaused);
    }
}

void WindowsMediaPlayer::Stop() {
    if (!pipeline_->playbin) {
        return;
    }
    playlistJob_->Cancel();
    entryLimit_->stop();
    gst_element_set_state(pipeline_->playbin.get(), GST_STATE_NULL);
    ++generation_;
    target_ = Target::Stopped;
    buffering_ = false;
    network.bufferingProgress_ = 0;
    if (playState_ != WMPPlayState::wmppsUndefined || !url_.isEmpty()) {
        SetPlayState(WMPPlayState::wmppsStopped);
    }
}

void WindowsMediaPlayer::ApplyVolume() {
    const double cubic = settings.volume_ / 100.0;
    pipeline_->linearVolume.store(gst_stream_volume_convert_volume(
        GST_STREAM_VOLUME_FORMAT_CUBIC, GST_STREAM_VOLUME_FORMAT_LINEAR, cubic));
    if (pipeline_->playbin) {
        gst_stream_volume_set_volume(GST_STREAM_VOLUME(pipeline_->playbin.get()),
                                     GST_STREAM_VOLUME_FORMAT_CUBIC, cubic);
    }
}

void WindowsMediaPlayer::customEvent(QEvent* event) {
    if (event->type() != kBusMessageEvent) {
        QObject::customEvent(event);
        return;
    }
    const auto* busEvent = static_cast<BusMessageEvent*>(event);
    if (busEvent->generation() == generation_.load()) {
        HandleMessage(busEvent->message());
    }
}

void WindowsMediaPlayer::HandleMessage(GstMessage* message) {
    GstElement* playbin = pipeline_->playbin.get();
    switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_STATE_CHANGED: {
            GstState newState = GST_STATE_VOID_PENDING;
            GstState pending = GST_STATE_VOID_PENDING;
            gst_message_parse_state_changed(message, nullptr, &newState, &pending);
            if (newState == GST_STATE_PLAYING) {
                hasPlayed_ = true;
                SetPlayState(WMPPlayState::wmppsPlaying);
            } else if (newState == GST_STATE_PAUSED && pending == GST_STATE_VOID_PENDING &&
                       target_ == Target::Paused) {
                SetPlayState(WMPPlayState::wmppsPaused);
            }
            break;
        }
        case GST_MESSAGE_STREAM_START:
            // The audio sink met the stream: decoded audio is on its way.
            HandleAudio();
            break;
        case GST_MESSAGE_ASYNC_DONE:
            // Prerolled: the sink holds audio. A source that never reports buffering (a local
            // file) starts here.
            HandleAudio();
            if (target_ == Target::Playing && !buffering_) {
                gst_element_set_state(playbin, GST_STATE_PLAYING);
            }
            break;
        case GST_MESSAGE_BUFFERING: {
            gint percent = 0;
            gst_message_parse_buffering(message, &percent);
            if (audioKnown_) {
                HandleBuffering(percent);
            } else {
                heldPercent_ = percent;
            }
            break;
        }
        case GST_MESSAGE_TAG:
            HandleTags(message);
            break;
        case GST_MESSAGE_ELEMENT: {
            const GstStructure* headers = gst_message_get_structure(message);
            if (gst_message_has_name(message, "redirect")) {
                // Our http source was sent to an address it does not open (https): the entry is
                // opened there, by the source for that address.
                const gchar* location = gst_structure_get_string(headers, "new-location");
                if (location != nullptr && redirectHops_ < kMaxRedirectHandovers) {
                    ++redirectHops_;
                    redirectTarget_ = QString::fromUtf8(location);
                    OpenEntry();
                }
                break;
            }
            // The server's answer; icy-br is the station's own statement of its bit rate.
            const GstStructure* response = nullptr;
            if (gst_structure_get(headers, "response-headers", GST_TYPE_STRUCTURE, &response,
                                  nullptr) &&
                response != nullptr) {
                if (const gchar* type = gst_structure_get_string(response, "Content-Type")) {
                    replyType_ = QString::fromUtf8(type);
                }
                if (const gchar* icyBr = gst_structure_get_string(response, "icy-br")) {
                    // "128" or, from some servers, "128, 128".
                    pipeline_->icyBitrate = std::atoi(icyBr) * 1000;
                    network.bitRate_ = pipeline_->Bitrate();
                }
                gst_structure_free(const_cast<GstStructure*>(response));
            }
            break;
        }
        case GST_MESSAGE_ERROR: {
            GError* rawError = nullptr;
            gchar* rawDebug = nullptr;
            gst_message_parse_error(message, &rawError, &rawDebug);
            const ErrorPtr error(rawError);
            const GCharPtr debug(rawDebug);
            const QString description = QString::fromUtf8(error ? error->message : "unknown error");
            if (hasPlayed_) {
                errorDescription_ = description;
                HandleEnd(error ? error->code : -1);
            } else {
                HandleFailure(description);
            }
            break;
        }
        case GST_MESSAGE_EOS:
            if (hasPlayed_) {
                HandleEnd(0);
            } else {
                HandleFailure(QStringLiteral("the stream ended before it played"));
            }
            break;
        case GST_MESSAGE_WARNING: {
            GError* rawError = nullptr;
            gchar* rawDebug = nullptr;
            gst_message_parse_warning(message, &rawError, &rawDebug);
            const ErrorPtr error(rawError);
            const GCharPtr debug(rawDebug);
            Q_EMIT Warning(0, error ? error->code : 0,
                           QString::fromUtf8(error ? error->message : ""));
            break;
        }
        case GST_MESSAGE_CLOCK_LOST:
            // The audio device went away and came back: select a new clock.
            if (target_ == Target::Playing && !buffering_) {
                gst_element_set_state(playbin, GST_STATE_PAUSED);
                gst_element_set_state(playbin, GST_STATE_PLAYING);
            }
            break;
        case GST_MESSAGE_LATENCY:
            gst_bin_recalculate_latency(GST_BIN(playbin));
            break;
        default:
            break;
    }
}

void WindowsMediaPlayer::HandleAudio() {
    if (audioKnown_) {
        return;
    }
    audioKnown_ = true;
    entryLimit_->stop();  // the entry answers with audio: it has the rest of the time-out
    if (heldPercent_ >= 0) {
        HandleBuffering(heldPercent_);
    }
}

void WindowsMediaPlayer::HandleBuffering(int percent) {
    network.bufferingProgress_ = percent;
    if (target_ == Target::Stopped) {
        return;
    }
    // Before its first start every entry shows its buffering, even one whose queue was full by
    // the time its audio was known, so that a start always reads 7, 6, 3.
    const bool underrun = percent < 100 && (!hasPlayed_ || percent < kUnderrunPercent);
    if (!buffering_ && (underrun || (!hasPlayed_ && !bufferingShown_))) {
        buffering_ = true;
        bufferingShown_ = true;
        if (target_ == Target::Playing && hasPlayed_) {
            gst_element_set_state(pipeline_->playbin.get(), GST_STATE_PAUSED);
        }
        Q_EMIT Buffering(true);
    }
    if (buffering_ && target_ == Target::Playing) {
        SetPlayState(WMPPlayState::wmppsBuffering);
    }
    if (percent < 100) {
        return;
    }
    if (buffering_) {
        buffering_ = false;
        Q_EMIT Buffering(false);
        if (target_ == Target::Playing) {
            gst_element_set_state(pipeline_->playbin.get(), GST_STATE_PLAYING);
        }
    }
}

void WindowsMediaPlayer::HandleTags(GstMessage* message) {
    GstTagList* rawTags = nullptr;
    gst_message_parse_tag(message, &rawTags);
    const TagListPtr tags(rawTags);
    bool changed = false;
    gchar* rawText = nullptr;
    if (gst_tag_list_get_string(tags.get(), GST_TAG_TITLE, &rawText)) {
        const GCharPtr text(rawText);
        const QString title = QString::fromUtf8(text.get()).trimmed();
        changed |= title != currentMedia.title_;
        currentMedia.title_ = title;
    }
    // The ICY station name (icy-name) arrives as the organisation. Over https, libsoup has
    // already replaced the bytes of a header that is not UTF-8 with U+FFFD: such a name is read
    // again as bytes, and until then left out rather than shown as a row of replacement marks.
    // Our http source decodes the bytes itself.
    if (gst_tag_list_get_string(tags.get(), GST_TAG_ORGANIZATION, &rawText)) {
        const GCharPtr text(rawText);
        QString name = QString::fromUtf8(text.get()).trimmed();
        if (name.contains(QChar::ReplacementCharacter)) {
            FetchStationName();
            name = currentMedia.stationName_;
        }
        changed |= currentMedia.title_.isEmpty() && name != currentMedia.stationName_;
        currentMedia.stationName_ = name;
    }
    guint bitrate = 0;
    if (gst_tag_list_get_uint(tags.get(), GST_TAG_NOMINAL_BITRATE, &bitrate) && bitrate > 0) {
        pipeline_->nominalBitrate = static_cast<int>(bitrate);
    }
    if (gst_tag_list_get_uint(tags.get(), GST_TAG_BITRATE, &bitrate) && bitrate > 0) {
        pipeline_->measuredBitrate = static_cast<int>(bitrate);
    }
    network.bitRate_ = pipeline_->Bitrate();
    if (changed) {
        Q_EMIT StatusChange();
    }
}

bool WindowsMediaPlayer::ReplyIsPlaylist() const {
    if (replyResolved_ || entries_.size() != 1 || entries_.front() != url_) {
        return false;
    }
    return PlaylistFormatByContent(replyType_.toStdString(), pipeline_->Sniff()) !=
           PlaylistFormat::None;
}

void WindowsMediaPlayer::HandleFailure(const QString& description) {
    entryLimit_->stop();
    gst_element_set_state(pipeline_->playbin.get(), GST_STATE_NULL);
    ++generation_;
    buffering_ = false;
    if (target_ != Target::Stopped && ReplyIsPlaylist()) {
        // The address written answered with a playlist: resolve it as one, once.
        replyResolved_ = true;
        SetPlayState(WMPPlayState::wmppsTransitioning);
        playlistJob_->Start(url_, /*probeUnknown=*/true);
        return;
    }
    if (target_ != Target::Stopped && entryIndex_ + 1 < entries_.size()) {
        ++entryIndex_;
        OpenEntry();
        return;
    }
    errorDescription_ = description;
    target_ = Target::Stopped;
    const std::uint64_t generation = generation_.load();
    SetPlayState(WMPPlayState::wmppsUndefined);
    // A handler may have started another address meanwhile; the error belongs to the old one.
    if (generation == generation_.load()) {
        Q_EMIT Error();
    }
}

void WindowsMediaPlayer::HandleEnd(int result) {
    entryLimit_->stop();
    gst_element_set_state(pipeline_->playbin.get(), GST_STATE_NULL);
    ++generation_;
    buffering_ = false;
    target_ = Target::Stopped;
    const std::uint64_t generation = generation_.load();
    const bool failed = !errorDescription_.isEmpty();
    SetPlayState(WMPPlayState::wmppsMediaEnded);
    if (generation != generation_.load()) {
        return;
    }
    Q_EMIT Disconnect(result);
    if (generation != generation_.load()) {
        return;
    }
    if (failed) {
        Q_EMIT Error();
        if (generation != generation_.load()) {
            return;
        }
    }
    SetPlayState(WMPPlayState::wmppsStopped);
}

void WindowsMediaPlayer::SetPlayState(WMPPlayState state) {
    if (state == playState_) {
        return;
    }
    playState_ = state;
    Q_EMIT PlayStateChange(static_cast<int>(state));
    Q_EMIT StatusChange();
}

void WindowsMediaPlayer::FetchStationName() {
    if (stationNameAsked_ || entries_.isEmpty() || entryIndex_ >= entries_.size()) {
        return;
    }
    stationNameAsked_ = true;
    const QString address = entries_.at(entryIndex_);
    const std::uint64_t generation = generation_.load();
    const QPointer<WindowsMediaPlayer> self(this);
    QThreadPool::globalInstance()->start([self, address, generation] {
        const QByteArray raw = HttpHeaderBytes(address, "icy-name", "Icy-MetaData: 1");
        if (raw.isEmpty()) {
            return;
        }
        // UTF-8 when the bytes are, otherwise Windows-1251, as the program reads its own files.
        const QString name = DecodeText(raw).trimmed();
        QMetaObject::invokeMethod(
            qApp,
            [self, generation, name] {
                if (self == nullptr || self->generation_.load() != generation) {
                    return;
                }
                self->currentMedia.stationName_ = name;
                if (self->currentMedia.title_.isEmpty()) {
                    Q_EMIT self->StatusChange();
                }
            },
            Qt::QueuedConnection);
    });
}

void WindowsMediaPlayer::ResetMediaInfo() {
    stationNameAsked_ = false;
    currentMedia.title_.clear();
    currentMedia.stationName_.clear();
    network.bitRate_ = 0;
    network.bufferingProgress_ = 0;
    pipeline_->ResetBitrates();
}

#include "moc_WindowsMediaPlayer.cpp"
