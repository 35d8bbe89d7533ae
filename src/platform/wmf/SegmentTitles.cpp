// Threads: see SegmentTitles.h (the demux thread only).
#include "platform/wmf/SegmentTitles.h"

#include <memory>
#include <vector>

#include "platform/wmf/Id3Title.h"
#include "platform/wmf/TsTimedId3.h"

namespace wmf {

namespace {

constexpr int BufferSize = 32768;
// A tag larger than this (a picture in it, say) is not read for its title.
constexpr std::size_t MaxTagBytes = 1 << 20;
// The first byte of an MPEG transport stream's every packet.
constexpr std::uint8_t TransportSync = 0x47;

}  // namespace

// One nested stream: the real context, and the first bytes of the segment while they may still
// be its tag.
struct TSegmentTitles::TPassThrough {
    TSegmentTitles* Owner = nullptr;
    AVIOContext* Inner = nullptr;
    bool Sniffing = true;
    std::vector<std::uint8_t> Head;
    std::unique_ptr<TTsTimedId3> Transport;  // a segment in MPEG-TS: its timed tags

    void Take(const std::uint8_t* Data, std::size_t Size) {
        if (Sniffing && Head.empty() && Data[0] == TransportSync) {
            Stop();
            Transport = std::make_unique<TTsTimedId3>();
        }
        if (Transport) {
            if (Transport->Feed(Data, Size)) {
                Owner->FTitle = Transport->Title();
            }
        } else if (Sniffing) {
            Sniff(Data, Size);
        }
    }

    void Sniff(const std::uint8_t* Data, std::size_t Size) {
        Head.insert(Head.end(), Data, Data + Size);
        if (Head.size() < 10) {
            return;
        }
        const std::size_t Length = Id3TagLength(Head.data(), Head.size());
        if (Length == 0 || Length > MaxTagBytes) {
            Stop();
            return;
        }
        if (Head.size() < Length) {
            return;
        }
        if (std::string Title = Id3Title(Head.data(), Length); !Title.empty()) {
            Owner->FTitle = std::move(Title);
        }
        Stop();
    }

    void Stop() {
        Sniffing = false;
        std::vector<std::uint8_t>().swap(Head);
    }
};

void TSegmentTitles::Install(AVFormatContext& Format, AVDictionary*& Options) {
    FTitle.clear();
    FTaken.clear();
    FOpen = Format.io_open;
    FClose = Format.io_close2;
    Format.opaque = this;
    Format.io_open = &Open;
    Format.io_close2 = &Close;
    av_dict_set(&Options, "http_persistent", "0", 0);
}

bool TSegmentTitles::TakeNewTitle(std::string& Title) {
    if (FTitle.empty() || FTitle == FTaken) {
        return false;
    }
    FTaken = FTitle;
    Title = FTitle;
    return true;
}

int TSegmentTitles::Open(AVFormatContext* Format, AVIOContext** Io, const char* Url, int Flags,
                         AVDictionary** Options) {
    auto& Self = *static_cast<TSegmentTitles*>(Format->opaque);
    const int Opened = Self.FOpen(Format, Io, Url, Flags, Options);
    // The address itself is closed by avformat_close_input without this hook: left as it is.
    if (Opened < 0 || Io == &Format->pb || (Flags & AVIO_FLAG_WRITE) != 0) {
        return Opened;
    }
    auto Pass = std::make_unique<TPassThrough>();
    Pass->Owner = &Self;
    Pass->Inner = *Io;
    auto* Buffer = static_cast<std::uint8_t*>(av_malloc(BufferSize));
    AVIOContext* Outer = Buffer != nullptr ? avio_alloc_context(Buffer, BufferSize, 0, Pass.get(),
                                                                &Read, nullptr, &Seek)
                                           : nullptr;
    if (Outer == nullptr) {
        av_free(Buffer);
        Self.FClose(Format, *Io);
        *Io = nullptr;
        return AVERROR(ENOMEM);
    }
    Outer->seekable = Pass->Inner->seekable;
    Pass.release();
    *Io = Outer;
    return Opened;
}

int TSegmentTitles::Close(AVFormatContext* Format, AVIOContext* Io) {
    auto& Self = *static_cast<TSegmentTitles*>(Format->opaque);
    if (Io == nullptr || Io->read_packet != &Read) {
        return Self.FClose(Format, Io);
    }
    std::unique_ptr<TPassThrough> Pass(static_cast<TPassThrough*>(Io->opaque));
    av_freep(&Io->buffer);
    avio_context_free(&Io);
    return Self.FClose(Format, Pass->Inner);
}

int TSegmentTitles::Read(void* Opaque, std::uint8_t* Buffer, int Size) {
    auto& Pass = *static_cast<TPassThrough*>(Opaque);
    const int Got = avio_read_partial(Pass.Inner, Buffer, Size);
    if (Got > 0) {
        Pass.Take(Buffer, static_cast<std::size_t>(Got));
    }
    return Got == 0 ? AVERROR_EOF : Got;
}

std::int64_t TSegmentTitles::Seek(void* Opaque, std::int64_t Offset, int Whence) {
    auto& Pass = *static_cast<TPassThrough*>(Opaque);
    if (Whence == AVSEEK_SIZE) {
        return avio_size(Pass.Inner);
    }
    const std::int64_t At = avio_seek(Pass.Inner, Offset, Whence & ~AVSEEK_FORCE);
    if (At >= 0) {
        // A segment given as a byte range of a larger file starts here, with its own tag.
        Pass.Sniffing = true;
        Pass.Head.clear();
        Pass.Transport.reset();
    }
    return At;
}

}  // namespace wmf
