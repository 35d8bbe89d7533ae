// Song titles from the ID3 tags of an HLS station: at the start of each segment of packed audio,
// or as the packets of a timed-metadata stream in MPEG-TS segments. FFmpeg 5.1's HLS demuxer
// reads the first packed segment's tag only (as the stream's tags) and drops later ones, so the
// reader looks at each segment's first bytes itself: the format context's nested opens (a
// demuxer's own segments and playlists, never the address itself) go through a thin
// pass-through that keeps the tag it finds there. The timed tags arrive as packets.
//
// Threads: everything runs on the thread that uses the format context (the reader's demux
// thread): the opens, the reads and TakeNewTitle.
#pragma once

#include <string>

#include "platform/wmf/FFmpegHandles.h"

namespace wmf {

class TSegmentTitles {
public:
    TSegmentTitles() = default;
    TSegmentTitles(const TSegmentTitles&) = delete;
    TSegmentTitles& operator=(const TSegmentTitles&) = delete;

    // Before avformat_open_input; this object must outlive the context. Options gets what the
    // pass-through needs of the demuxers (no reuse of one connection for the next segment,
    // which works only on FFmpeg's own HTTP contexts).
    void Install(AVFormatContext& Format, AVDictionary*& Options);
    // A packet of a timed-metadata stream (MPEG-TS segments carry their titles so, as a stream
    // of ID3 tags beside the audio): a whole tag, whose title becomes the newest.
    void TakeTimedTag(const std::uint8_t* Data, std::size_t Size);
    // The title of a segment that differs from the last one taken; false when there is none.
    bool TakeNewTitle(std::string& Title);

private:
    struct TPassThrough;
    static int Open(AVFormatContext* Format, AVIOContext** Io, const char* Url, int Flags,
                    AVDictionary** Options);
    static int Close(AVFormatContext* Format, AVIOContext* Io);
    static int Read(void* Opaque, std::uint8_t* Buffer, int Size);
    static std::int64_t Seek(void* Opaque, std::int64_t Offset, int Whence);

    decltype(AVFormatContext::io_open) FOpen = nullptr;
    decltype(AVFormatContext::io_close2) FClose = nullptr;
    std::string FTitle;  // the newest segment's title
    std::string FTaken;  // the last title TakeNewTitle gave
};

}  // namespace wmf
