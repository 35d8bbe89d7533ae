// How much audio the desktop's sound server holds for the program's streams.
#pragma once

// Called once at the very start of main, before any thread exists: asks PulseAudio (and PipeWire's
// PulseAudio service) to hold kSoundServerBufferMs of each playback stream of this process, unless
// the user has chosen a depth in PULSE_LATENCY_MSEC already.
void RequestSoundServerBuffer();

// SDL's PulseAudio driver asks the server to hold one device period of ours (46 ms): a wake-up of
// SDL's thread that comes later than that on a busy machine is a dropout the listener hears, and
// under two busy loops the pipeline engine dropped out several times a second. The ring the
// pipeline engine writes is 170 ms, of which one period is already on its way to the device; the
// server's first fill is taken from the ring at once, so a server buffer as deep as the ring would
// empty it at every start. 120 ms rides out late wake-ups and leaves the ring its margin.
// GStreamer's pulsesink (the other engine) gets the same depth instead of its own 200 ms.
inline constexpr int kSoundServerBufferMs = 120;
