// Threads: see OggLinks.h (the demux thread only).
#include "platform/wmf/OggLinks.h"

#include <span>

#include "platform/wmf/VorbisHeaders.h"

namespace wmf {

// Vorbis header packets carry the odd types 1, 3 and 5, so Index = Type / 2 gives slots 0, 1 and
// 2; FCount says which slot is due next.
TOggLinks::TPacket TOggLinks::Take(const AVPacket& Packet, const AVCodecParameters& Stream) {
    if (Stream.codec_id != AV_CODEC_ID_VORBIS || Packet.data == nullptr) {
        return TPacket::Audio;
    }
    const std::span<const std::uint8_t> Data(Packet.data, static_cast<std::size_t>(Packet.size));
    const int Type = VorbisHeaderType(Data);
    if (Type == 0) {
        FCount = 0;  // a link whose headers broke off: its audio is recorded as before
        return TPacket::Audio;
    }
    // The headers come in order: 1, 3, 5. One out of order starts over.
    const int Index = Type / 2;
    // A header out of order throws away what was gathered; only an identification header (Index 0)
    // is kept, to start the run anew.
    if (Index != FCount) {
        FCount = 0;
        if (Index != 0) {
            return TPacket::Header;
        }
    }
    FHeaders[Index].assign(Data.begin(), Data.end());
    FCount = Index + 1;
    if (FCount < 3) {
        return TPacket::Header;
    }
    FCount = 0;
    const std::span<const std::uint8_t> Headers[3] = {FHeaders[0], FHeaders[1], FHeaders[2]};
    // The old parser goes first: if the new parameters fail, FParser stays null and Timed hands
    // packets back untouched.
    av_vorbis_parse_free(&FParser);
    if (!FParams || avcodec_parameters_copy(FParams.get(), &Stream) < 0 ||
        !VorbisParamsFromHeaders(Headers, *FParams)) {
        return TPacket::Header;
    }
    FParser = av_vorbis_parse_init(FParams->extradata, FParams->extradata_size);
    // The new link's times start again at sample 0.
    FNext = 0;
    return FParser != nullptr ? TPacket::LinkStarts : TPacket::Header;
}

const AVPacket& TOggLinks::Timed(const AVPacket& Packet) {
    if (FParser == nullptr || !FView) {
        return Packet;
    }
    const int Duration = av_vorbis_parse_frame(FParser, Packet.data, Packet.size);
    AVPacket& View = *FView;
    View.data = Packet.data;
    View.size = Packet.size;
    View.flags = Packet.flags;
    View.pts = View.dts = FNext;
    // A failed parse (negative) or empty frame counts as 0 samples, so FNext never moves back.
    View.duration = Duration > 0 ? Duration : 0;
    FNext += View.duration;
    return View;
}

void TOggLinks::Reset() {
    av_vorbis_parse_free(&FParser);
    FCount = 0;
}

TOggLinks::~TOggLinks() {
    av_vorbis_parse_free(&FParser);
}

}  // namespace wmf
