// The links of a chained Ogg Vorbis stream, as the recorder needs them. An Ogg station begins its
// next song as a new link, a whole Ogg stream of its own that starts with its own header
// packets; FFmpeg 5.1's Ogg demuxer hands those on as ordinary packets of the same stream (the
// decoder takes them in its stride). A recording must not hold them as audio: this tells them
// apart and, once a link's headers are whole, gives the link's codec parameters, so that the
// song goes into a file of its own that starts with them. The demuxer also goes on timing such a
// link by the rate and block sizes of the stream's first one, so its packets are timed anew here,
// in the link's own samples from its start.
//
// Threads: the reader's demux thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/wmf/FFmpegHandles.h"

extern "C" {
#include <libavcodec/vorbis_parser.h>
}

namespace wmf {

class TOggLinks {
public:
    enum class TPacket {
        Audio,      // to be recorded
        Header,     // a header packet of a new link: left out
        LinkStarts  // the last header packet of a new link: Params() describe the link
    };

    TOggLinks() = default;
    TOggLinks(const TOggLinks&) = delete;
    TOggLinks& operator=(const TOggLinks&) = delete;
    ~TOggLinks();

    // Packet belongs to a stream whose parameters are Stream.
    TPacket Take(const AVPacket& Packet, const AVCodecParameters& Stream);
    // The newest link's parameters and the time base of Timed's packets; valid after Take gave
    // LinkStarts, until the next Take.
    const AVCodecParameters& Params() const { return *FParams; }
    AVRational TimeBase() const { return AVRational{1, FParams->sample_rate}; }
    // Another stream begins (not a link of this one): its packets keep the demuxer's times.
    void Reset();
    // An audio packet as the recorder is to see it: Packet itself in the stream's first link;
    // in a later one a view of its bytes, timed in TimeBase(), valid until the next call.
    const AVPacket& Timed(const AVPacket& Packet);

private:
    std::vector<std::uint8_t> FHeaders[3];  // identification, comment, setup
    int FCount = 0;                         // how many of them the link has given so far
    AVCodecParametersPtr FParams{avcodec_parameters_alloc()};
    AVVorbisParseContext* FParser = nullptr;  // the newest in-band link's; owned
    std::int64_t FNext = 0;                   // the link's samples before the next packet
    AVPacketPtr FView{av_packet_alloc()};     // never owns data
};

}  // namespace wmf
