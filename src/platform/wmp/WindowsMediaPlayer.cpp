// How GStreamer's states and bus messages become the control's playState and events.
//
//   What happens                                   playState                 events, in this order
//   ---------------------------------------------  ------------------------
//   ---------------------------------- URL written (playlist resolving, opening)      9
//   transitioning           PlayStateChange(9) an entry is opened (pipeline to PAUSED)        7
//   waiting                 PlayStateChange(7) BUFFERING < 100 while not playing yet, or a    6
//   buffering, progress %   Buffering(true), PlayStateChange(6)
//     real underrun while playing (see below)
//   BUFFERING 100                                  (pipeline set PLAYING)    Buffering(false)
//   pipeline STATE_CHANGED to PLAYING              3 playing                 PlayStateChange(3)
//   controls.pause (pipeline PAUSED)               2 paused                  PlayStateChange(2)
//   controls.stop (pipeline NULL)                  1 stopped                 PlayStateChange(1)
//   ERROR or EOS before the entry ever played:
//     another playlist entry left                  7 waiting (next entry)    PlayStateChange(7)
//     none left (refused, 404, not audio, no host) 0 undefined               PlayStateChange(0),
//     Error
//   EOS or ERROR after it played (ended, dropped)  8 ended, then 1 stopped   PlayStateChange(8),
//   Disconnect,
//                                                                            [Error when it was an
//                                                                            ERROR],
//                                                                            PlayStateChange(1)
//   WARNING                                        unchanged                 Warning
//   every playState change, a new title           unchanged                 StatusChange
//
// Buffering. The usual recipe pauses the pipeline whenever a queue reports less than 100 %. With
// playbin's default buffer limits, a local Icecast stream (64 KiB burst on connect, then real
// time) made the network queue report 100 % early, and the moment the pipeline went to PLAYING
// the decoder's queues drew most of that data downstream: the level fell to about 5 % and the
// recipe paused playback for about a second in about half of the starts, although no audio was
// missing. Explicit limits (kBufferDurationNs, kBufferSizeBytes) make the first 100 % a real one,
// and once the entry plays only a queue that has run dry (below kUnderrunPercent) pauses it;
// lesser dips are still reported through bufferingProgress. Before the first start the pipeline
// waits in PAUSED for 100 %, reporting playState 6 with the percentage.
//
// Between entries, stations and after a stop the pipeline rests in READY, not NULL: READY has
// joined every streaming thread just the same, but playsink keeps its audio chain (it still
// closes the device sink inside and autoaudiosink makes a new one at the next start). Going
// through NULL made playsink build its audio chain anew at every start, and GStreamer 1.22 leaves
// the soft-volume element of each old chain alive (a volume element and its two pads a start,
// seen with GST_TRACERS=leaks). NULL comes only with the destructor.
//
// Threads: everything here runs on the UI thread except OnBusSync, which GStreamer calls on its
// streaming threads. It takes over the message, stamps it with the current generation and posts
// an owning event to the UI thread; posted events keep their order. The generation is bumped on
// the UI thread after the pipeline has been brought to READY (all streaming threads joined), so
// every message of a previous entry carries an older number and is dropped on arrival.
#include "platform/wmp/WindowsMediaPlayer.h"

#include "platform/net/PlaylistJob.h"

#include <QCoreApplication>
#include <QEvent>
#include <QStringList>

#include <gst/audio/streamvolume.h>
#include <gst/gst.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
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

// Held back until this much audio is queued before the first start, and after an underrun.
constexpr gint64 kBufferDurationNs = 2 * GST_SECOND;
constexpr gint kBufferSizeBytes = 2 * 1024 * 1024;
// While playing, only a queue this empty is an underrun worth pausing for.
constexpr int kUnderrunPercent = 1;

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

void InitGStreamerOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Stations that do not send UTF-8 titles or names are Russian ones sending Windows-1251
        // as a rule. GStreamer's ICY code keeps valid UTF-8 as it is and tries this encoding
        // before the locale's, so neither kind comes out as mojibake. A value the user set wins.
        g_setenv("GST_ICY_TAG_ENCODING", "WINDOWS-1251", FALSE);
        gst_init(nullptr, nullptr);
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

void OnElementSetup(GstElement* /*playbin*/, GstElement* element, gpointer /*data*/) {
    GstElementFactory* factory = gst_element_get_factory(element);
    if (factory != nullptr &&
        g_strcmp0(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)), "icydemux") == 0) {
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
                if (!gst_message_has_name(rawMessage, "http-headers")) {
                    return GST_BUS_DROP;
                }
                break;
            case GST_MESSAGE_ERROR:
            case GST_MESSAGE_WARNING:
            case GST_MESSAGE_EOS:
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
    static void OnSinkElementAdded(GstBin*, GstBin*, GstElement* element, gpointer data) {
        const auto* pipeline = static_cast<const Pipeline*>(data);
        if (GST_IS_STREAM_VOLUME(element)) {
            gst_stream_volume_set_volume(GST_STREAM_VOLUME(element),
                                         GST_STREAM_VOLUME_FORMAT_LINEAR,
                                         pipeline->linearVolume.load());
        }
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
      playlistJob_(new PlaylistJob(this)) {
    InitGStreamerOnce();
    GstElement* playbin = gst_element_factory_make("playbin", "wmp");
    if (playbin == nullptr) {
        g_critical("GStreamer's playbin is missing: install gstreamer1.0-plugins-base");
        return;
    }
    pipeline_->playbin.reset(GST_ELEMENT(gst_object_ref_sink(playbin)));
    pipeline_->audioSink = MakeAudioSink();
    g_object_set(playbin, "flags", kPlayFlagAudio | kPlayFlagSoftVolume | kPlayFlagBuffering,
                 "buffer-duration", kBufferDurationNs, "buffer-size", kBufferSizeBytes, nullptr);
    if (pipeline_->audioSink) {
        g_object_set(playbin, "audio-sink", pipeline_->audioSink.get(), nullptr);
        if (GST_IS_BIN(pipeline_->audioSink.get())) {
            g_signal_connect(pipeline_->audioSink.get(), "deep-element-added",
                             G_CALLBACK(&Pipeline::OnSinkElementAdded), pipeline_.get());
        }
    }
    g_signal_connect(playbin, "element-setup", G_CALLBACK(&OnElementSetup), nullptr);
    pipeline_->bus.reset(gst_element_get_bus(playbin));
    gst_bus_set_sync_handler(pipeline_->bus.get(), &Pipeline::OnBusSync, this, nullptr);
    ApplyVolume();
    connect(playlistJob_, &PlaylistJob::Resolved, this, &WindowsMediaPlayer::OnResolved);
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
    if (!pipeline_->playbin) {
        return;
    }
    playlistJob_->Cancel();
    gst_element_set_state(pipeline_->playbin.get(), GST_STATE_READY);
    ++generation_;
    entries_.clear();
    entryIndex_ = 0;
    errorDescription_.clear();
    buffering_ = false;
    ResetMediaInfo();
    if (url.isEmpty()) {
        target_ = Target::Stopped;
        SetPlayState(WMPPlayState::wmppsUndefined);
        return;
    }
    target_ = Target::Playing;
    SetPlayState(WMPPlayState::wmppsTransitioning);
    playlistJob_->Start(url);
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
    gst_element_set_state(playbin, GST_STATE_READY);
    ++generation_;
    buffering_ = false;
    hasPlayed_ = false;
    pipeline_->ResetBitrates();
    network.bitRate_ = 0;
    network.bufferingProgress_ = 0;
    const QByteArray uri = PlayableUri(entries_.at(entryIndex_)).toUtf8();
    g_object_set(playbin, "uri", uri.constData(), nullptr);
    SetPlayState(WMPPlayState::wmppsWaiting);
    // Prerolling in PAUSED lets the buffering messages decide when playing starts.
    const GstStateChangeReturn result = gst_element_set_state(playbin, GST_STATE_PAUSED);
    if (result == GST_STATE_CHANGE_FAILURE) {
        HandleFailure(QStringLiteral("cannot open ") + QString::fromUtf8(uri));
    } else if (result == GST_STATE_CHANGE_NO_PREROLL && target_ == Target::Playing) {
        gst_element_set_state(playbin, GST_STATE_PLAYING);  // a live source buffers nothing
    }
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
    gst_element_set_state(pipeline_->playbin.get(), GST_STATE_READY);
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
        case GST_MESSAGE_ASYNC_DONE:
            // Prerolled. A source that never reports buffering (a local file) starts here.
            if (target_ == Target::Playing && !buffering_) {
                gst_element_set_state(playbin, GST_STATE_PLAYING);
            }
            break;
        case GST_MESSAGE_BUFFERING: {
            gint percent = 0;
            gst_message_parse_buffering(message, &percent);
            HandleBuffering(percent);
            break;
        }
        case GST_MESSAGE_TAG:
            HandleTags(message);
            break;
        case GST_MESSAGE_ELEMENT: {
            // The server's answer; icy-br is the station's own statement of its bit rate.
            const GstStructure* headers = gst_message_get_structure(message);
            const GstStructure* response = nullptr;
            if (gst_structure_get(headers, "response-headers", GST_TYPE_STRUCTURE, &response,
                                  nullptr) &&
                response != nullptr) {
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

void WindowsMediaPlayer::HandleBuffering(int percent) {
    network.bufferingProgress_ = percent;
    if (target_ == Target::Stopped) {
        return;
    }
    if (percent < 100) {
        const bool underrun = !hasPlayed_ || percent < kUnderrunPercent;
        if (!buffering_ && underrun) {
            buffering_ = true;
            if (target_ == Target::Playing && hasPlayed_) {
                gst_element_set_state(pipeline_->playbin.get(), GST_STATE_PAUSED);
            }
            Q_EMIT Buffering(true);
        }
        if (buffering_ && target_ == Target::Playing) {
            SetPlayState(WMPPlayState::wmppsBuffering);
        }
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
    // The ICY station name (icy-name) arrives as the organisation. libsoup has already replaced
    // the bytes of a header that is not UTF-8 with U+FFFD, so such a name is lost; it is left out
    // rather than shown as a row of replacement marks.
    if (gst_tag_list_get_string(tags.get(), GST_TAG_ORGANIZATION, &rawText)) {
        const GCharPtr text(rawText);
        QString name = QString::fromUtf8(text.get()).trimmed();
        if (name.contains(QChar::ReplacementCharacter)) {
            name.clear();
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

void WindowsMediaPlayer::HandleFailure(const QString& description) {
    gst_element_set_state(pipeline_->playbin.get(), GST_STATE_READY);
    ++generation_;
    buffering_ = false;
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
    gst_element_set_state(pipeline_->playbin.get(), GST_STATE_READY);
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

void WindowsMediaPlayer::ResetMediaInfo() {
    currentMedia.title_.clear();
    currentMedia.stationName_.clear();
    network.bitRate_ = 0;
    network.bufferingProgress_ = 0;
    pipeline_->ResetBitrates();
}

#include "moc_WindowsMediaPlayer.cpp"
