// The FFmpeg codec parameters that describe a GStreamer stream's caps, for the stream recorder:
// MPEG audio and AAC as their parsers give them, Opus as the Ogg demuxer gives it (its headers
// travel in the caps' streamheader field).
#pragma once

#include <gst/gst.h>

#include "platform/wmf/FFmpegHandles.h"

// Fills Params (freshly allocated) from Caps; false when the recorder cannot take the stream.
bool RecordingParamsFromCaps(const GstCaps* Caps, AVCodecParameters& Params);
