// Recording under the media player control: the still encoded audio that leaves GStreamer's MP3
// and AAC parsers and its Ogg demuxer (Opus, Vorbis), before the decoder, is handed to the
// program's stream recorder, with the titles that travel in-band beside it. Each buffer is lent to the recorder,
// mapped, for the one call in which the recorder copies it (only while recording is on).
//
// Threads: the probe runs on GStreamer's streaming thread, which only hands copies over to the
// recorder's queue; the files are written on the recorder's own thread.
#pragma once

#include <gst/gst.h>

// Called for every element playbin sets up; taps it when it is a parser or demuxer whose
// output the recorder can take.
void AttachRecordingTap(GstElement* element);
