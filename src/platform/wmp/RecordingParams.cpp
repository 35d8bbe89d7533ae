#include "platform/wmp/RecordingParams.h"

#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "platform/wmf/VorbisHeaders.h"

namespace {

// Gives Params extradata of Size bytes (zeroed, with FFmpeg's padding); false without memory.
bool AllocExtradata(AVCodecParameters& Params, std::size_t Size) {
    Params.extradata = static_cast<std::uint8_t*>(av_mallocz(Size + AV_INPUT_BUFFER_PADDING_SIZE));
    if (Params.extradata == nullptr) {
        return false;
    }
    Params.extradata_size = static_cast<int>(Size);
    return true;
}

// The buffers of the caps' streamheader array, in order; empty when there is none.
std::vector<GstBuffer*> StreamHeaders(const GstStructure* S) {
    std::vector<GstBuffer*> Headers;
    const GValue* Array = gst_structure_get_value(S, "streamheader");
    if (Array == nullptr || !GST_VALUE_HOLDS_ARRAY(Array)) {
        return Headers;
    }
    for (guint I = 0; I < gst_value_array_get_size(Array); ++I) {
        const GValue* Item = gst_value_array_get_value(Array, I);
        if (!GST_VALUE_HOLDS_BUFFER(Item)) {
            return {};
        }
        Headers.push_back(gst_value_get_buffer(Item));
    }
    return Headers;
}

void AudioBasics(const GstStructure* S, AVCodecParameters& Params) {
    int Rate = 0;
    int Channels = 0;
    gst_structure_get_int(S, "rate", &Rate);
    gst_structure_get_int(S, "channels", &Channels);
    Params.codec_type = AVMEDIA_TYPE_AUDIO;
    Params.sample_rate = Rate;
    av_channel_layout_default(&Params.ch_layout, Channels > 0 ? Channels : 2);
}

bool MpegParams(const GstStructure* S, AVCodecParameters& Params) {
    int Version = 0;
    int Layer = 0;
    gst_structure_get_int(S, "mpegversion", &Version);
    gst_structure_get_int(S, "layer", &Layer);
    if (Version == 1 && Layer == 3) {
        Params.codec_id = AV_CODEC_ID_MP3;
        return true;
    }
    if (Version != 2 && Version != 4) {
        return false;
    }
    Params.codec_id = AV_CODEC_ID_AAC;
    const gchar* Format = gst_structure_get_string(S, "stream-format");
    if (Format != nullptr && std::strcmp(Format, "adts") == 0) {
        return true;  // each frame carries its own header
    }
    // Raw frames: the file's muxer writes the headers from the codec data.
    const GValue* Data = gst_structure_get_value(S, "codec_data");
    GstBuffer* Config = Data != nullptr ? gst_value_get_buffer(Data) : nullptr;
    if (Config == nullptr || !AllocExtradata(Params, gst_buffer_get_size(Config))) {
        return false;
    }
    gst_buffer_extract(Config, 0, Params.extradata, gst_buffer_get_size(Config));
    return true;
}

// Opus: the OpusHead header is the codec data; its pre-skip becomes the initial padding, so that
// the file's granule positions count the samples the decoder drops at its start.
bool OpusParams(const GstStructure* S, AVCodecParameters& Params) {
    const std::vector<GstBuffer*> Headers = StreamHeaders(S);
    constexpr gsize HeadSize = 19;
    if (Headers.empty() || gst_buffer_get_size(Headers[0]) < HeadSize) {
        return false;
    }
    const gsize Size = gst_buffer_get_size(Headers[0]);
    if (!AllocExtradata(Params, Size)) {
        return false;
    }
    gst_buffer_extract(Headers[0], 0, Params.extradata, Size);
    if (std::memcmp(Params.extradata, "OpusHead", 8) != 0) {
        return false;
    }
    Params.codec_id = AV_CODEC_ID_OPUS;
    Params.sample_rate = 48000;  // Opus granule positions count at 48 kHz whatever the source
    av_channel_layout_uninit(&Params.ch_layout);
    av_channel_layout_default(&Params.ch_layout, Params.extradata[9]);
    Params.initial_padding = Params.extradata[10] | (Params.extradata[11] << 8);
    return true;
}

// Vorbis: the Ogg muxer wants the three header packets as the codec data.
bool VorbisParams(const GstStructure* S, AVCodecParameters& Params) {
    const std::vector<GstBuffer*> Headers = StreamHeaders(S);
    if (Headers.size() != 3) {
        return false;
    }
    GstMapInfo Maps[3];
    int Mapped = 0;
    for (; Mapped < 3 && gst_buffer_map(Headers[Mapped], &Maps[Mapped], GST_MAP_READ); ++Mapped) {
    }
    bool Done = false;
    if (Mapped == 3) {
        const std::span<const std::uint8_t> Packets[3] = {{Maps[0].data, Maps[0].size},
                                                          {Maps[1].data, Maps[1].size},
                                                          {Maps[2].data, Maps[2].size}};
        Done = wmf::VorbisParamsFromHeaders(Packets, Params);
    }
    while (Mapped > 0) {
        --Mapped;
        gst_buffer_unmap(Headers[Mapped], &Maps[Mapped]);
    }
    return Done;
}

// The value of the first TITLE comment of a comment header (after its Prefix: the Vorbis
// packet type and name, or "OpusTags"): a vendor string, a count, then "KEY=value" strings,
// each after its little-endian 32-bit length.
std::string CommentTitle(std::string_view Packet, std::string_view Prefix) {
    if (Packet.substr(0, Prefix.size()) != Prefix) {
        return {};
    }
    std::size_t At = Prefix.size();
    const auto Next32 = [&](std::uint32_t& Value) {
        if (Packet.size() - At < 4) {
            return false;
        }
        const auto* Bytes = reinterpret_cast<const std::uint8_t*>(Packet.data() + At);
        Value = Bytes[0] | (Bytes[1] << 8) | (Bytes[2] << 16) |
                (static_cast<std::uint32_t>(Bytes[3]) << 24);
        At += 4;
        return true;
    };
    std::uint32_t Length = 0;
    if (!Next32(Length) || Packet.size() - At < Length) {
        return {};
    }
    At += Length;  // the vendor
    std::uint32_t Count = 0;
    if (!Next32(Count)) {
        return {};
    }
    constexpr std::string_view Key = "TITLE=";
    for (std::uint32_t I = 0; I < Count && Next32(Length) && Packet.size() - At >= Length; ++I) {
        const std::string_view Comment = Packet.substr(At, Length);
        At += Length;
        if (Comment.size() >= Key.size() &&
            g_ascii_strncasecmp(Comment.data(), Key.data(), Key.size()) == 0) {
            return std::string(Comment.substr(Key.size()));
        }
    }
    return {};
}

}  // namespace

std::string RecordingTitleFromCaps(const GstCaps* Caps) {
    const GstStructure* S =
        Caps != nullptr && gst_caps_get_size(Caps) > 0 ? gst_caps_get_structure(Caps, 0) : nullptr;
    const std::vector<GstBuffer*> Headers =
        S != nullptr ? StreamHeaders(S) : std::vector<GstBuffer*>();
    if (Headers.size() < 2) {
        return {};
    }
    std::string_view Prefix;
    if (gst_structure_has_name(S, "audio/x-vorbis")) {
        Prefix = std::string_view("\x03vorbis", 7);
    } else if (gst_structure_has_name(S, "audio/x-opus")) {
        Prefix = "OpusTags";
    } else {
        return {};
    }
    GstMapInfo Map;
    if (!gst_buffer_map(Headers[1], &Map, GST_MAP_READ)) {
        return {};
    }
    std::string Title =
        CommentTitle(std::string_view(reinterpret_cast<const char*>(Map.data), Map.size), Prefix);
    gst_buffer_unmap(Headers[1], &Map);
    return Title;
}

bool RecordingParamsFromCaps(const GstCaps* Caps, AVCodecParameters& Params) {
    const GstStructure* S =
        Caps != nullptr && gst_caps_get_size(Caps) > 0 ? gst_caps_get_structure(Caps, 0) : nullptr;
    if (S == nullptr) {
        return false;
    }
    AudioBasics(S, Params);
    if (gst_structure_has_name(S, "audio/mpeg")) {
        return MpegParams(S, Params);
    }
    if (gst_structure_has_name(S, "audio/x-opus")) {
        return OpusParams(S, Params);
    }
    if (gst_structure_has_name(S, "audio/x-vorbis")) {
        return VorbisParams(S, Params);
    }
    return false;
}
