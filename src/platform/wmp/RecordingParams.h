// The FFmpeg codec parameters that describe a GStreamer stream's caps, for the stream recorder:
// MPEG audio and AAC as their parsers give them, Opus and Vorbis as the Ogg demuxer gives them
// (their headers travel in the caps' streamheader field).
#pragma once

#include <gst/gst.h>

#include <string>

#include "platform/wmf/FFmpegHandles.h"

// Fills Params (freshly allocated) from Caps; false when the recorder cannot take the stream.
bool RecordingParamsFromCaps(const GstCaps* Caps, AVCodecParameters& Params);

// The TITLE of the comment header among the caps' stream headers (Vorbis, Opus): an Ogg station
// names each song so, in a new link of its chained stream. Empty when there is none.
std::string RecordingTitleFromCaps(const GstCaps* Caps);
