#include "platform/wmp/RecordingTap.h"

#include <cstdint>
#include <string>

#include "platform/wmp/ElementFactoryName.h"
#include "playback/PipelineModule.h"

namespace {

// What one tapped pad knows of its stream; freed with the pad, which ends the recorder's stream.
// The recorder lives in the pipeline module: until a recording has loaded it, nothing is begun.
struct TTap {
    std::uint64_t Stream = 0;  // 0: not begun, or not recordable
    std::string Title;
    ~TTap() {
        if (const pipeline::TModuleApi* module = LoadedPipelineModule()) {
            module->EndStream(Stream);
        }
    }
};

void BeginStream(const pipeline::TModuleApi& recorder, GstPad* pad, TTap& tap) {
    recorder.EndStream(tap.Stream);
    tap.Stream = 0;
    GstCaps* caps = gst_pad_get_current_caps(pad);
    tap.Stream = recorder.BeginCapsStream(caps, tap.Title);
    if (caps != nullptr) {
        gst_caps_unref(caps);
    }
}

std::int64_t Nanoseconds(GstClockTime time) {
    return GST_CLOCK_TIME_IS_VALID(time) ? static_cast<std::int64_t>(time) : -1;
}

GstPadProbeReturn OnParsed(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
    auto& tap = *static_cast<TTap*>(data);
    const pipeline::TModuleApi* recorder = LoadedPipelineModule();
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
                if (recorder != nullptr) {
                    recorder->SetStreamTitle(tap.Stream, tap.Title);
                }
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
    if (recorder == nullptr || !recorder->Recording()) {
        return GST_PAD_PROBE_OK;
    }
    if (tap.Stream == 0) {
        BeginStream(*recorder, pad, tap);
    }
    GstMapInfo map;
    if (tap.Stream == 0 || !gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        return GST_PAD_PROBE_OK;
    }
    recorder->StreamPacket(tap.Stream, map.data, map.size, Nanoseconds(GST_BUFFER_PTS(buffer)),
                           Nanoseconds(GST_BUFFER_DTS_OR_PTS(buffer)),
                           Nanoseconds(GST_BUFFER_DURATION(buffer)));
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
    const gchar* name = ElementFactoryName(element);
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
