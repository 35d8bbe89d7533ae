#include "platform/wmp/RecordingTap.h"

#include <string>

#include "platform/wmf/StreamRecorder.h"
#include "platform/wmp/RecordingParams.h"

namespace {

// What one tapped pad knows of its stream; freed with the pad, which ends the recorder's stream.
struct TTap {
    std::uint64_t Stream = 0;  // 0: the caps are not known yet, or not recordable
    std::string Title;
    // Filled anew for each buffer: it points into the mapped buffer for the recorder's call only
    // (the recorder copies what it keeps), so it never owns data.
    wmf::AVPacketPtr Packet{av_packet_alloc()};
    ~TTap() { wmf::StreamRecorder().EndStream(Stream); }
};

void BeginStream(GstPad* pad, TTap& tap) {
    wmf::TStreamRecorder& recorder = wmf::StreamRecorder();
    recorder.EndStream(tap.Stream);
    tap.Stream = 0;
    GstCaps* caps = gst_pad_get_current_caps(pad);
    AVCodecParameters* params = avcodec_parameters_alloc();
    if (params != nullptr && RecordingParamsFromCaps(caps, *params)) {
        // An Ogg link names its song in its comment header, which the decoder reads, after us.
        if (tap.Title.empty()) {
            tap.Title = RecordingTitleFromCaps(caps);
        }
        tap.Stream =
            recorder.BeginStream(*params, AVRational{1, static_cast<int>(GST_SECOND)}, tap.Title);
    }
    avcodec_parameters_free(&params);
    if (caps != nullptr) {
        gst_caps_unref(caps);
    }
}

GstPadProbeReturn OnParsed(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
    auto& tap = *static_cast<TTap*>(data);
    wmf::TStreamRecorder& recorder = wmf::StreamRecorder();
    if ((info->type & GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM) != 0) {
        GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
        if (GST_EVENT_TYPE(event) == GST_EVENT_CAPS) {
            tap.Stream = 0;  // taken at the next buffer, once the pad holds the new caps
        } else if (GST_EVENT_TYPE(event) == GST_EVENT_TAG) {
            GstTagList* tags = nullptr;
            gst_event_parse_tag(event, &tags);
            gchar* title = nullptr;
            if (gst_tag_list_get_string(tags, GST_TAG_TITLE, &title) && title != nullptr) {
                tap.Title = title;
                recorder.SetTitle(tap.Stream, tap.Title);
            }
            g_free(title);
        }
        return GST_PAD_PROBE_OK;
    }
    GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
    // The Ogg demuxer also passes on the stream's header packets, which the caps already carry.
    if (buffer == nullptr || GST_BUFFER_FLAG_IS_SET(buffer, GST_BUFFER_FLAG_HEADER)) {
        return GST_PAD_PROBE_OK;
    }
    if (tap.Stream == 0) {
        BeginStream(pad, tap);
    }
    if (tap.Stream == 0 || !recorder.Recording()) {
        return GST_PAD_PROBE_OK;
    }
    GstMapInfo map;
    if (tap.Packet == nullptr || !gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        return GST_PAD_PROBE_OK;
    }
    AVPacket& packet = *tap.Packet;
    packet.data = map.data;
    packet.size = static_cast<int>(map.size);
    const GstClockTime pts = GST_BUFFER_PTS(buffer);
    const GstClockTime dts = GST_BUFFER_DTS_OR_PTS(buffer);
    packet.pts = GST_CLOCK_TIME_IS_VALID(pts) ? static_cast<std::int64_t>(pts) : AV_NOPTS_VALUE;
    packet.dts = GST_CLOCK_TIME_IS_VALID(dts) ? static_cast<std::int64_t>(dts) : AV_NOPTS_VALUE;
    packet.duration = GST_BUFFER_DURATION_IS_VALID(buffer)
                          ? static_cast<std::int64_t>(GST_BUFFER_DURATION(buffer))
                          : 0;
    recorder.Packet(tap.Stream, packet);
    packet.data = nullptr;
    packet.size = 0;
    gst_buffer_unmap(buffer, &map);
    return GST_PAD_PROBE_OK;
}

void DeleteTap(gpointer data) {
    delete static_cast<TTap*>(data);
}

void TapPad(GstPad* pad) {
    gst_pad_add_probe(pad,
                      static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER |
                                                   GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM),
                      &OnParsed, new TTap, &DeleteTap);
}

// Each link of a chained Ogg stream (a new song of an Ogg station) comes on new pads.
void OnDemuxedPad(GstElement* /*demuxer*/, GstPad* pad, gpointer /*data*/) {
    if (GST_PAD_IS_SRC(pad)) {
        TapPad(pad);
    }
}

}  // namespace

void AttachRecordingTap(GstElement* element) {
    GstElementFactory* factory = gst_element_get_factory(element);
    const gchar* name =
        factory != nullptr ? gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)) : nullptr;
    if (g_strcmp0(name, "oggdemux") == 0) {
        g_signal_connect(element, "pad-added", G_CALLBACK(&OnDemuxedPad), nullptr);
        return;
    }
    if (g_strcmp0(name, "mpegaudioparse") != 0 && g_strcmp0(name, "aacparse") != 0) {
        return;
    }
    if (GstPad* pad = gst_element_get_static_pad(element, "src")) {
        TapPad(pad);
        gst_object_unref(pad);
    }
}
