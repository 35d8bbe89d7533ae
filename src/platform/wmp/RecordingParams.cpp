#include "platform/wmp/RecordingParams.h"

#include <cstdint>
#include <cstring>
#include <vector>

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

}  // namespace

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
    return false;
}
