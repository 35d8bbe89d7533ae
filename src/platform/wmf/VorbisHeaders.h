// Vorbis header packets (identification, comment, setup) as codec data: what a file's Ogg muxer
// needs to start a recording of a Vorbis station, whichever engine read the headers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/wmf/FFmpegHandles.h"

namespace wmf {

// 1 (identification), 3 (comment) or 5 (setup) for a Vorbis header packet; 0 for anything else
// (an audio packet starts with a 0 bit).
int VorbisHeaderType(std::span<const std::uint8_t> Packet);

// Sets Params (freshly allocated or reset) to a Vorbis stream described by its three header
// packets, in order: the codec data in Xiph lacing (2, the sizes of the first two in 255-steps,
// then the three packets), rate and channels from the identification header. False when the
// packets are not such headers or memory runs out.
bool VorbisParamsFromHeaders(const std::span<const std::uint8_t> (&Headers)[3],
                             AVCodecParameters& Params);

}  // namespace wmf
