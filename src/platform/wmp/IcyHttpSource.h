// The media player control's own source for http:// stations: a GStreamer element that reads
// an HTTP/1.0 or ICY answer over a plain socket and survives what a radio server may send (a
// header line of megabytes is cut, not refused). https:// stays with GStreamer's own source.
#pragma once

// Registers the element in this process, ranked above every other http source so that playbin
// picks it, unless the environment names a proxy (GStreamer's own source then keeps http). Call
// once, after gst_init.
void RegisterIcyHttpSource();

// The element's factory name.
inline constexpr char kIcyHttpSourceName[] = "volnarhttpsrc";
