// Owning handles for FFmpeg's C objects, so that every path out of a function releases them.
#pragma once

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

namespace wmf {

// Each deleter passes the address of its own copy of the pointer, because these FFmpeg functions
// take a pointer to the pointer, free the object and set it to null. avformat_close_input is meant
// for contexts opened with avformat_open_input and frees the context as well.
struct AVFormatContextCloser {
    void operator()(AVFormatContext* Ctx) const { avformat_close_input(&Ctx); }
};
struct AVCodecContextFreer {
    void operator()(AVCodecContext* Ctx) const { avcodec_free_context(&Ctx); }
};
struct SwrContextFreer {
    void operator()(SwrContext* Ctx) const { swr_free(&Ctx); }
};
struct AVPacketFreer {
    void operator()(AVPacket* Pkt) const { av_packet_free(&Pkt); }
};
struct AVFrameFreer {
    void operator()(AVFrame* Frame) const { av_frame_free(&Frame); }
};
struct AVCodecParametersFreer {
    void operator()(AVCodecParameters* Params) const { avcodec_parameters_free(&Params); }
};
// av_dict_free releases every entry together with the dictionary.
struct AVDictionaryFreer {
    void operator()(AVDictionary* Dict) const { av_dict_free(&Dict); }
};

using AVFormatContextPtr = std::unique_ptr<AVFormatContext, AVFormatContextCloser>;
using AVCodecContextPtr = std::unique_ptr<AVCodecContext, AVCodecContextFreer>;
using SwrContextPtr = std::unique_ptr<SwrContext, SwrContextFreer>;
using AVPacketPtr = std::unique_ptr<AVPacket, AVPacketFreer>;
using AVFramePtr = std::unique_ptr<AVFrame, AVFrameFreer>;
using AVCodecParametersPtr = std::unique_ptr<AVCodecParameters, AVCodecParametersFreer>;

}  // namespace wmf
