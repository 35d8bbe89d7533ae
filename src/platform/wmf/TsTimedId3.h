// Song titles from the timed metadata of an MPEG transport stream: HLS stations that send MPEG-TS
// segments may carry their titles as an elementary stream of ID3 tags (stream type 0x15) beside
// the audio, one tag per PES packet. This reads the transport stream's bytes as they pass (cut
// anywhere), finds that stream through the program tables and gives the title of each tag.
// Both engines' demuxers fail on such a stream: GStreamer 1.22's makes no pad for it, and
// FFmpeg 5.1's cuts the first 5 bytes off each tag (taking them for a metadata cell header).
//
// Simplifications: a program table must fit into one transport packet (they are a few dozen
// bytes); a tag larger than MaxTagBytes is skipped.
//
// Threads: one caller at a time (the thread that pushes the stream).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace wmf {

class TTsTimedId3 {
public:
    static constexpr std::size_t PacketSize = 188;
    static constexpr std::size_t MaxTagBytes = 1 << 20;

    // The next bytes of the stream. True when a tag with a title other than the last one ended
    // in them: Title() gives it.
    bool Feed(const std::uint8_t* Data, std::size_t Size);
    const std::string& Title() const { return FTitle; }

private:
    // The PES packet an ID3 stream is in the middle of.
    struct TUnit {
        bool Open = false;  // its start was seen
        std::vector<std::uint8_t> Bytes;
    };

    void Packet(const std::uint8_t* P);
    void Table(const std::uint8_t* Section, std::size_t Size);
    void End(TUnit& Unit);

    std::uint8_t FCarry[PacketSize] = {};
    std::size_t FCarried = 0;
    std::vector<std::uint16_t> FTablePids{0};  // the PAT, then each program's PMT
    std::map<std::uint16_t, TUnit> FUnits;     // by the PID of each ID3 stream
    std::string FTitle;
    bool FNew = false;
};

}  // namespace wmf
