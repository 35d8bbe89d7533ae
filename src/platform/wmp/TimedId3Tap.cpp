/*
 * Reads the bytes that enter an MPEG-TS demuxer through a probe on its sink pad and feeds them to
 * a timed-ID3 scanner owned by that probe. Whenever the scanner reports a title, that title is
 * posted on the bus as a tag message from the demuxer. Buffers are only read, never changed or
 * dropped.
 */
#include "platform/wmp/TimedId3Tap.h"

#include "platform/wmf/TsTimedId3.h"
#include "platform/wmp/ElementFactoryName.h"

namespace {

void Feed(GstPad* pad, wmf::TTsTimedId3& scanner, GstBuffer* buffer) {
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        return;
    }
    const bool found = scanner.Feed(map.data, map.size);
    // Unmapped before posting, so the mapping is held only while the scanner reads it.
    gst_buffer_unmap(buffer, &map);
    if (!found) {
        return;
    }
    // The parent comes back with a reference of its own, dropped after posting; the tag list goes
    // to the message.
    if (GstElement* demuxer = gst_pad_get_parent_element(pad)) {
        GstTagList* tags = gst_tag_list_new(GST_TAG_TITLE, scanner.Title().c_str(), nullptr);
        gst_element_post_message(demuxer, gst_message_new_tag(GST_OBJECT(demuxer), tags));
        gst_object_unref(demuxer);
    }
}

GstPadProbeReturn OnStreamBytes(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
    auto& scanner = *static_cast<wmf::TTsTimedId3*>(data);
    if ((info->type & GST_PAD_PROBE_TYPE_BUFFER) != 0) {
        Feed(pad, scanner, GST_PAD_PROBE_INFO_BUFFER(info));
    } else if ((info->type & GST_PAD_PROBE_TYPE_BUFFER_LIST) != 0) {
        GstBufferList* list = GST_PAD_PROBE_INFO_BUFFER_LIST(info);
        for (guint i = 0; i < gst_buffer_list_length(list); ++i) {
            // A list is fed buffer by buffer in its order, as single buffers would be.
            Feed(pad, scanner, gst_buffer_list_get(list, i));
        }
    }
    return GST_PAD_PROBE_OK;
}

void DeleteScanner(gpointer data) {
    delete static_cast<wmf::TTsTimedId3*>(data);
}

}  // namespace

void AttachTimedId3Tap(GstElement* element) {
    if (g_strcmp0(ElementFactoryName(element), "tsdemux") != 0) {
        return;
    }
    if (GstPad* pad = gst_element_get_static_pad(element, "sink")) {
        // Each demuxer gets its own scanner, freed by DeleteScanner when the probe goes.
        gst_pad_add_probe(pad,
                          static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER |
                                                       GST_PAD_PROBE_TYPE_BUFFER_LIST),
                          &OnStreamBytes, new wmf::TTsTimedId3, &DeleteScanner);
        gst_object_unref(pad);
    }
}
