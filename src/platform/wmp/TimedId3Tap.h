// Song titles of HLS stations whose MPEG-TS segments carry them as timed metadata (a stream of
// ID3 tags beside the audio). GStreamer 1.22's MPEG-TS demuxer makes no pad for such a stream
// (stream type 0x15) and drops it; so the bytes that enter the demuxer are read on their way in,
// and each new title is posted on the bus as the demuxer's tag message, as any other title is.
//
// Threads: the probe runs on the streaming thread that feeds the demuxer; the message reaches
// the control through its bus handler.
#pragma once

#include <gst/gst.h>

// Called for every element playbin sets up; taps it when it is an MPEG-TS demuxer.
void AttachTimedId3Tap(GstElement* element);
