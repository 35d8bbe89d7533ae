/*
 * Recognises Vorbis header packets by their type byte and the "vorbis" signature, and turns the
 * three headers into FFmpeg codec parameters. VorbisParamsFromHeaders checks them with
 * VorbisHeaderType, reads channels and rate from the 30-byte identification header, packs all
 * three in Xiph lacing into newly allocated extradata, and then sets the codec, the rate and a
 * default channel layout.
 */
#include "platform/wmf/VorbisHeaders.h"

#include <cstring>
#include <vector>

namespace wmf {

int VorbisHeaderType(std::span<const std::uint8_t> Packet) {
    if (Packet.size() < 7 || std::memcmp(Packet.data() + 1, "vorbis", 6) != 0) {
        return 0;
    }
    const int Type = Packet[0];
    return Type == 1 || Type == 3 || Type == 5 ? Type : 0;
}

bool VorbisParamsFromHeaders(const std::span<const std::uint8_t> (&Headers)[3],
                             AVCodecParameters& Params) {
    constexpr std::size_t IdentificationSize = 30;
    const std::span<const std::uint8_t> Id = Headers[0];
    if (Id.size() != IdentificationSize || VorbisHeaderType(Id) != 1 ||
        VorbisHeaderType(Headers[1]) != 3 || VorbisHeaderType(Headers[2]) != 5) {
        return false;
    }
    const int Channels = Id[11];
    // The rate is little-endian; the top byte is cast before its shift so that a set bit 31 does
    // not overflow int.
    const std::uint32_t Rate =
        Id[12] | (Id[13] << 8) | (Id[14] << 16) | (static_cast<std::uint32_t>(Id[15]) << 24);
    if (Channels == 0 || Rate == 0 || Rate > 1'000'000) {
        return false;
    }
    // The single starting byte 2 is the laced packet count minus one; a 300-byte comment header is
    // then written as 255, 45, while the last packet's size is implied.
    std::vector<std::uint8_t> Data{2};
    for (int I = 0; I < 2; ++I) {
        std::size_t Size = Headers[I].size();
        for (; Size >= 255; Size -= 255) {
            Data.push_back(255);
        }
        Data.push_back(static_cast<std::uint8_t>(Size));
    }
    for (const std::span<const std::uint8_t> Header : Headers) {
        Data.insert(Data.end(), Header.begin(), Header.end());
    }
    av_freep(&Params.extradata);
    Params.extradata =
        static_cast<std::uint8_t*>(av_mallocz(Data.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (Params.extradata == nullptr) {
        Params.extradata_size = 0;
        return false;
    }
    std::memcpy(Params.extradata, Data.data(), Data.size());
    Params.extradata_size = static_cast<int>(Data.size());
    Params.codec_type = AVMEDIA_TYPE_AUDIO;
    Params.codec_id = AV_CODEC_ID_VORBIS;
    Params.sample_rate = static_cast<int>(Rate);
    // The old layout is released before the default for the channel count replaces it.
    av_channel_layout_uninit(&Params.ch_layout);
    av_channel_layout_default(&Params.ch_layout, Channels);
    return true;
}

}  // namespace wmf
