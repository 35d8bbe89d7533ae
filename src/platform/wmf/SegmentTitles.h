// Song titles from the ID3 tags of an HLS station: at the start of each segment of packed audio,
// or in a timed-metadata stream of MPEG-TS segments. FFmpeg 5.1's HLS demuxer reads the first
// packed segment's tag only (as the stream's tags) and drops later ones, and its MPEG-TS demuxer
// cuts the first 5 bytes off each timed tag (it takes them for a metadata cell header); so the
// reader reads the segments' bytes itself: the format context's nested opens (a demuxer's own
// segments and playlists, never the address itself) go through a thin pass-through that keeps
// the tag at a segment's start, or reads a transport stream's timed tags as they pass.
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
