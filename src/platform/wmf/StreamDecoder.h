// The FFmpeg side of the streamed reader: opens an address (trying a playlist's entries and the
// transports of an mms address in turn), describes its streams, and turns packets into 16-bit
// interleaved PCM at each audio stream's own rate and channel count.
//
// Threads: one thread (the reader's opening and demuxing thread) uses an instance; only Abort is
// shared: when another thread sets it, every blocking network call gives up. The entry deadline
// is the opening thread's own (FFmpeg calls the interrupt on the thread that blocks).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/wmf/FFmpegHandles.h"
#include "platform/wmf/SegmentTitles.h"
#include "platform/wmf/WMTypes.h"

namespace wmf {

struct TNetworkSettings {
    bool EnableHTTP = true;
    bool EnableTCP = true;
    bool EnableUDP = true;
    std::string HttpProxy;  // "http://host:port", empty for none
    // The time the open has; a playlist's entries share it (see TStreamDecoder::Open). 0: none.
    std::uint32_t OpenTimeoutMs = 0;
};

struct TOutputFormat {
    bool IsAudio = false;
    std::uint32_t Channels = 0;
    std::uint32_t SampleRate = 0;
    std::uint32_t BitsPerSample = 16;
};

struct TDecodedChunk {
    std::uint32_t Output = 0;
    std::uint32_t Frames = 0;
    std::vector<std::uint8_t> Data;  // Frames × Channels 16-bit samples, interleaved
};

// The texts and numbers the header announces, gathered at open and refreshed by ICY titles.
struct THeaderTexts {
    std::int64_t Duration = 0;  // 100 ns; 0 for a live stream
    std::uint32_t Bitrate = 0;  // bit/s
    bool Seekable = false;
    std::map<std::u16string, std::u16string> Texts;  // "Author", "Title", ...
};

class TStreamDecoder {
public:
    explicit TStreamDecoder(const std::atomic<bool>& Abort) : FAbort(Abort) {}

    // Opens Url (or the first playable entry of its playlist). S_OK or a failure code. With an
    // OpenTimeoutMs, every entry of a playlist but the last must open within its share of what
    // is left of it (at least MinEntryOpenMs), or it is given up like a refused one: an entry
    // that hangs cannot use up the time of a working later one.
    HRESULT Open(const std::string& Url, const TNetworkSettings& Settings);

    const std::vector<TOutputFormat>& Outputs() const { return FOutputs; }
    THeaderTexts Header() const { return FHeader; }

    enum class TReadResult { Data, EndOfStream, Failed };
    // Reads one packet and appends what it decodes to Chunks. Undecodable packets are skipped.
    TReadResult Next(std::vector<TDecodedChunk>& Chunks, HRESULT& Failure);
    // A new title announced since the last call (an ICY StreamTitle, the comments of a new link
    // of a chained Ogg stream, or an ID3 tag of an HLS segment), decoded; false when none.
    bool TakeNewTitle(std::u16string& Title);

    // Called by Next with every packet of the first audio output, before it is decoded, and the
    // stream it belongs to (for recording what the station sends as it is).
    using TPacketTap = std::function<void(const AVPacket& Packet, const AVStream& Stream)>;
    void SetPacketTap(TPacketTap Tap) { FPacketTap = std::move(Tap); }

private:
    struct TAudioStream {
        TAudioStream() = default;
        TAudioStream(const TAudioStream&) = delete;
        TAudioStream& operator=(const TAudioStream&) = delete;
        ~TAudioStream();

        int StreamIndex = -1;
        std::uint32_t Output = 0;
        AVCodecContextPtr Codec;
        SwrContextPtr Resampler;
        // The input layout the resampler was built for; rebuilt when the stream changes format.
        AVChannelLayout InLayout{};
        int InRate = 0;
        int InFormat = -1;
        AVChannelLayout OutLayout{};
    };

    HRESULT OpenOne(const std::string& Url, const TNetworkSettings& Settings);
    void ReadHeader();
    HRESULT Decode(TAudioStream& Stream, const AVPacket* Packet,
                   std::vector<TDecodedChunk>& Chunks);
    HRESULT Convert(TAudioStream& Stream, const AVFrame& Frame, std::vector<TDecodedChunk>& Chunks);
    std::string IcyOption(const char* Name) const;

    static int Interrupt(void* Self);

    const std::atomic<bool>& FAbort;
    // Steady-clock nanoseconds after which the entry being opened gives up; 0 for none.
    std::int64_t FEntryDeadline = 0;
    TSegmentTitles FSegmentTitles;  // before FFormat: the context's closing calls it
    AVFormatContextPtr FFormat;
    std::vector<std::unique_ptr<TAudioStream>> FStreams;
    std::vector<TOutputFormat> FOutputs;
    THeaderTexts FHeader;
    std::string FLastIcyPacket;
    std::string FLinkTitle;  // the title of a new link of a chained Ogg stream, until taken
    std::vector<TDecodedChunk> FPending;  // decoded while the open looked for the title
    AVPacketPtr FPacket;
    AVFramePtr FFrame;
    TPacketTap FPacketTap;
};

HRESULT HResultFromAVError(int Error);

inline constexpr std::uint32_t MinEntryOpenMs = 2000;

}  // namespace wmf
