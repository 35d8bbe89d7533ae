// The song title of the ID3 tags that start HLS packed-audio segments: the versions, text
// encodings and layouts stations send, and tags that must give no title rather than garbage.
// Also the tags of a transport stream's timed-metadata stream, read from the stream's bytes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/wmf/FFmpegHandles.h"
#include "platform/wmf/Id3Title.h"
#include "platform/wmf/TsTimedId3.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Syncsafe(std::size_t N) {
    return {std::uint8_t(N >> 21 & 0x7F), std::uint8_t(N >> 14 & 0x7F), std::uint8_t(N >> 7 & 0x7F),
            std::uint8_t(N & 0x7F)};
}

Bytes Plain(std::size_t N) {
    return {std::uint8_t(N >> 24), std::uint8_t(N >> 16), std::uint8_t(N >> 8), std::uint8_t(N)};
}

Bytes Frame(int Version, const std::string& Id, const Bytes& Body, std::uint8_t Format = 0) {
    Bytes F(Id.begin(), Id.end());
    const Bytes Size = Version == 4 ? Syncsafe(Body.size()) : Plain(Body.size());
    F.insert(F.end(), Size.begin(), Size.end());
    F.push_back(0);
    F.push_back(Format);
    F.insert(F.end(), Body.begin(), Body.end());
    return F;
}

Bytes Tag(int Version, const Bytes& Frames, std::uint8_t Flags = 0) {
    Bytes T{'I', 'D', '3', std::uint8_t(Version), 0, Flags};
    const Bytes Size = Syncsafe(Frames.size());
    T.insert(T.end(), Size.begin(), Size.end());
    T.insert(T.end(), Frames.begin(), Frames.end());
    return T;
}

Bytes Text(std::uint8_t Encoding, const std::string& Raw) {
    Bytes B{Encoding};
    B.insert(B.end(), Raw.begin(), Raw.end());
    return B;
}

Bytes operator+(Bytes A, const Bytes& B) {
    A.insert(A.end(), B.begin(), B.end());
    return A;
}

const Bytes Priv = Frame(4, "PRIV",
                         Text(0, std::string("com.apple.streaming.transportStreamTimestamp\0"
                                             "\0\0\0\0\0\0\0\0",
                                             53)));

TEST(Id3Title, TheTitleFrameInEachVersionAndEncoding) {
    struct TCase {
        const char* What;
        Bytes Tag;
        std::string Title;
    };
    const std::string Cyrillic = "Кино - Звезда";
    Bytes Oversized = Tag(4, Frame(4, "TIT2", Text(3, "cut")));
    Oversized[17] = 0x7F;  // the frame's size
    // Unsynchronised as a whole: the frame's size counts its bytes before the scheme adds 0x00.
    Bytes Extended = Plain(6) + Bytes{0, 0, 0, 0, 0, 0} + Frame(3, "TIT2", Text(3, "o\xFFk"));
    Extended.insert(std::find(Extended.begin(), Extended.end(), 0xFF) + 1, 0x00);
    const std::vector<TCase> Cases = {
        {"2.4, UTF-8 after Apple's timestamp", Tag(4, Priv + Frame(4, "TIT2", Text(3, Cyrillic))),
         Cyrillic},
        {"2.3, UTF-16 little-endian with its mark, NUL-ended",
         Tag(3, Frame(3, "TIT2", Bytes{1, 0xFF, 0xFE, 'A', 0, 0x16, 0x04, 0, 0, 'x', 0})),
         "A\xD0\x96"},
        {"2.4, UTF-16 big-endian without a mark, a pair of surrogates",
         Tag(4, Frame(4, "TIT2", Bytes{2, 0xD8, 0x3D, 0xDE, 0x00})), "\xF0\x9F\x98\x80"},
        {"ISO-8859-1: the frame's own bytes, for the caller to decode",
         Tag(3, Frame(3, "TIT2", Text(0, "\xCA\xE8\xED\xEE"))), "\xCA\xE8\xED\xEE"},
        {"2.4 with a data length indicator and an unsynchronised frame",
         Tag(4, Frame(4, "TIT2", Bytes{0, 0, 0, 5, 0, 'a', 0xFF, 0x00, 'b'}, 0x03)),
         "a\xFF"
         "b"},
        {"2.3 unsynchronised as a whole, with an extended header", Tag(3, Extended, 0xC0),
         "o\xFFk"},
        {"no title frame", Tag(4, Priv), ""},
        {"a frame larger than the tag", Oversized, ""},
        {"a compressed frame", Tag(4, Frame(4, "TIT2", Text(3, "zip"), 0x08)), ""},
        {"version 2.2", Tag(2, Frame(3, "TT2", Text(3, "old"))), ""},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.What);
        EXPECT_EQ(wmf::Id3TagLength(C.Tag.data(), C.Tag.size()), C.Tag.size());
        EXPECT_EQ(wmf::Id3Title(C.Tag.data(), C.Tag.size()), C.Title);
    }
}

TEST(Id3Title, ATagIsKnownFromItsHeaderAlone) {
    const Bytes Whole = Tag(4, Frame(4, "TIT2", Text(3, "Song")));
    EXPECT_EQ(wmf::Id3TagLength(Whole.data(), 10), Whole.size());
    // Until the whole tag is there, no title.
    EXPECT_EQ(wmf::Id3Title(Whole.data(), Whole.size() - 1), "");
    const Bytes NotATag{0xFF, 0xF1, 0x50, 0x80, 0x02, 0x1F, 0xFC, 0, 0, 0};  // an ADTS header
    EXPECT_EQ(wmf::Id3TagLength(NotATag.data(), NotATag.size()), 0u);
    Bytes BadSize = Whole;
    BadSize[6] = 0x80;  // not syncsafe
    EXPECT_EQ(wmf::Id3TagLength(BadSize.data(), BadSize.size()), 0u);
    EXPECT_EQ(wmf::Id3TagLength(Whole.data(), 9), 0u);
}

// A transport stream as FFmpeg's muxer writes it: a timed-metadata stream of the tags, one a
// second, after a few junk bytes (a reader that joins in the middle of a packet).
Bytes TransportStream(const std::vector<Bytes>& Tags) {
    AVFormatContext* Out = nullptr;
    EXPECT_GE(avformat_alloc_output_context2(&Out, nullptr, "mpegts", nullptr), 0);
    AVStream* Stream = avformat_new_stream(Out, nullptr);
    Stream->codecpar->codec_type = AVMEDIA_TYPE_DATA;
    Stream->codecpar->codec_id = AV_CODEC_ID_TIMED_ID3;
    Stream->time_base = {1, 90000};
    EXPECT_GE(avio_open_dyn_buf(&Out->pb), 0);
    EXPECT_GE(avformat_write_header(Out, nullptr), 0);
    std::int64_t Time = 0;
    for (const Bytes& Tag : Tags) {
        wmf::AVPacketPtr Packet(av_packet_alloc());
        EXPECT_EQ(av_new_packet(Packet.get(), static_cast<int>(Tag.size())), 0);
        std::copy(Tag.begin(), Tag.end(), Packet->data);
        Packet->pts = Packet->dts = Time;
        Time += Stream->time_base.den;
        EXPECT_GE(av_write_frame(Out, Packet.get()), 0);
    }
    EXPECT_GE(av_write_trailer(Out), 0);
    std::uint8_t* Data = nullptr;
    const int Size = avio_close_dyn_buf(Out->pb, &Data);
    Out->pb = nullptr;
    Bytes Result{0x47, 0x12, 0x00, 0x47, 0x01};
    Result.insert(Result.end(), Data, Data + Size);
    av_free(Data);
    avformat_free_context(Out);
    return Result;
}

TEST(TsTimedId3, TheTitleOfEachTagOfTheMetadataStreamHoweverTheBytesAreCut) {
    const std::string Long(1500, 'z');  // a tag over several transport packets
    const std::vector<std::string> Titles = {"Кино - Звезда", "Кино - Звезда", Long, "Сплин"};
    std::vector<Bytes> Tags;
    for (const std::string& Title : Titles) {
        Tags.push_back(Tag(4, Priv + Frame(4, "TIT2", Text(3, Title))));
    }
    const Bytes Stream = TransportStream(Tags);
    // A repeated title is no new one.
    const std::vector<std::string> Expected = {"Кино - Звезда", Long, "Сплин"};
    for (const std::size_t Piece :
         {std::size_t{1}, std::size_t{187}, std::size_t{189}, Stream.size()}) {
        SCOPED_TRACE(Piece);
        wmf::TTsTimedId3 Scanner;
        std::vector<std::string> Found;
        for (std::size_t At = 0; At < Stream.size(); At += Piece) {
            if (Scanner.Feed(Stream.data() + At, std::min(Piece, Stream.size() - At))) {
                Found.push_back(Scanner.Title());
            }
        }
        if (Piece == Stream.size()) {
            // All tags in one call: the newest one is what counts.
            ASSERT_EQ(Found.size(), 1u);
            EXPECT_EQ(Found.front(), Expected.back());
        } else {
            EXPECT_EQ(Found, Expected);
        }
    }
}

}  // namespace
