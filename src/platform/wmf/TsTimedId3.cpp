// Threads: see TsTimedId3.h (one caller at a time).
#include "platform/wmf/TsTimedId3.h"

#include <algorithm>
#include <cstring>

#include "platform/wmf/Id3Title.h"

namespace wmf {

namespace {

// Each transport packet starts with this byte; Feed uses it to find packet boundaries again after
// garbage or a cut.
constexpr std::uint8_t SyncByte = 0x47;
constexpr std::uint8_t PatTable = 0x00;
constexpr std::uint8_t PmtTable = 0x02;
constexpr std::uint8_t MetadataStream = 0x15;  // metadata in PES packets

// A 13-bit PID from the low 5 bits of the first byte and all of the second: 0x41 0x00 gives 0x100.
std::uint16_t Pid13(const std::uint8_t* P) {
    return static_cast<std::uint16_t>(((P[0] & 0x1F) << 8) | P[1]);
}

// A 12-bit length from the low 4 bits of the first byte and all of the second: 0xB0 0x0D gives 13.
std::size_t Length12(const std::uint8_t* P) {
    return static_cast<std::size_t>(((P[0] & 0x0F) << 8) | P[1]);
}

}  // namespace

// FNew is cleared first, so the result covers only tags that end in these bytes. Whole packets are
// parsed where they lie; a packet cut off at the end of the input waits in FCarry for the next
// call.
bool TTsTimedId3::Feed(const std::uint8_t* Data, std::size_t Size) {
    FNew = false;
    while (Size > 0) {
        if (FCarried == 0) {
            // In step: whole packets straight from the caller's bytes; otherwise find the next one.
            if (Data[0] != SyncByte) {
                // Bytes before the next sync byte are dropped; with no sync byte at all, the rest
                // of the input is dropped.
                const auto* Sync =
                    static_cast<const std::uint8_t*>(std::memchr(Data, SyncByte, Size));
                if (Sync == nullptr) {
                    return FNew;
                }
                Size -= static_cast<std::size_t>(Sync - Data);
                Data = Sync;
            }
            if (Size >= PacketSize) {
                Packet(Data);
                Data += PacketSize;
                Size -= PacketSize;
                continue;
            }
        }
        // With 100 bytes carried and 500 given, this takes 88 and completes the packet; the other
        // 412 go back through the in-step path.
        const std::size_t Take = std::min(Size, PacketSize - FCarried);
        std::memcpy(FCarry + FCarried, Data, Take);
        FCarried += Take;
        Data += Take;
        Size -= Take;
        if (FCarried == PacketSize) {
            FCarried = 0;
            Packet(FCarry);
        }
    }
    return FNew;
}

void TTsTimedId3::Packet(const std::uint8_t* P) {
    const bool Start = (P[1] & 0x40) != 0;
    const std::uint16_t Pid = Pid13(P + 1);
    // Bit 0 of the adaptation field control means there is a payload; bit 1 means an adaptation
    // field comes first.
    const int Control = (P[3] >> 4) & 0x03;
    if ((Control & 0x01) == 0) {
        return;  // no payload
    }
    std::size_t At = 4;
    if ((Control & 0x02) != 0) {
        // The adaptation field is its length byte plus that many bytes; a length of 183 leaves an
        // empty payload.
        At += 1 + P[4];
        if (At > PacketSize) {
            return;
        }
    }
    const std::uint8_t* Payload = P + At;
    const std::size_t Size = PacketSize - At;

    if (std::find(FTablePids.begin(), FTablePids.end(), Pid) != FTablePids.end()) {
        // A section start begins with a pointer byte that names how many bytes to skip first; at
        // least one section byte must remain.
        if (Start && Size > 0 && 1U + Payload[0] < Size) {
            Table(Payload + 1 + Payload[0], Size - 1 - Payload[0]);
        }
        return;
    }
    // Only PIDs that a PMT listed as metadata streams are gathered; audio and everything else are
    // skipped here.
    const auto Found = FUnits.find(Pid);
    if (Found == FUnits.end()) {
        return;
    }
    TUnit& Unit = Found->second;
    if (Start) {
        End(Unit);  // one without a stated length ends where the next begins
        Unit.Open = true;
    } else if (!Unit.Open) {
        return;  // the start of this one was missed
    }
    // The oversized unit is dropped together with its Open flag, so its remaining packets are
    // ignored until the next start.
    if (Unit.Bytes.size() + Size > MaxTagBytes) {
        Unit = {};
        return;
    }
    Unit.Bytes.insert(Unit.Bytes.end(), Payload, Payload + Size);
    // One that states its length ends with its last byte.
    if (Unit.Bytes.size() >= 6) {
        // PES bytes 4 and 5 count what follows the first six; with Length 100 the unit ends at 106
        // bytes and any trailing bytes are cut off. Length 0 waits for the next start.
        const std::size_t Length = (static_cast<std::size_t>(Unit.Bytes[4]) << 8) | Unit.Bytes[5];
        if (Length != 0 && Unit.Bytes.size() >= 6 + Length) {
            Unit.Bytes.resize(6 + Length);
            End(Unit);
        }
    }
}

void TTsTimedId3::Table(const std::uint8_t* Section, std::size_t Size) {
    if (Size < 3) {
        return;
    }
    const std::size_t Length = Length12(Section + 1);
    // The section's body ends before its 4-byte CRC; the whole section must be in this packet.
    if (Length < 9 || 3 + Length > Size) {
        return;
    }
    const std::uint8_t* End = Section + 3 + Length - 4;
    if (Section[0] == PatTable) {
        // PAT entries of four bytes begin at byte 8; program 0 names no PMT, and a PID already
        // listed is not added again.
        for (const std::uint8_t* Entry = Section + 8; Entry + 4 <= End; Entry += 4) {
            const std::uint16_t Program = static_cast<std::uint16_t>((Entry[0] << 8) | Entry[1]);
            const std::uint16_t Pid = Pid13(Entry + 2);
            if (Program != 0 &&
                std::find(FTablePids.begin(), FTablePids.end(), Pid) == FTablePids.end()) {
                FTablePids.push_back(Pid);
            }
        }
    } else if (Section[0] == PmtTable && Length >= 13) {
        // Stream entries follow the program descriptors, whose length is at bytes 10–11; each
        // entry is type, PID and its own descriptor length.
        const std::uint8_t* Stream = Section + 12 + Length12(Section + 10);
        while (Stream + 5 <= End) {
            const std::uint16_t Pid = Pid13(Stream + 1);
            if (Stream[0] == MetadataStream) {
                // A repeated PMT keeps a unit that is already gathering.
                FUnits.try_emplace(Pid);
            }
            Stream += 5 + Length12(Stream + 3);
        }
    }
}

void TTsTimedId3::End(TUnit& Unit) {
    // A PES packet: start code, stream id, length, two flag bytes, the header's length, the
    // header, then the tag.
    const std::vector<std::uint8_t> Bytes = std::move(Unit.Bytes);
    // The unit is emptied and closed before any check, so every path leaves it ready for the next
    // start.
    Unit = {};
    if (Bytes.size() < 9 || Bytes[0] != 0 || Bytes[1] != 0 || Bytes[2] != 1) {
        return;
    }
    // Byte 8 gives the length of the optional header, so the tag begins 9 plus that many bytes in.
    const std::size_t Header = 9 + Bytes[8];
    if (Header >= Bytes.size()) {
        return;
    }
    const std::uint8_t* Tag = Bytes.data() + Header;
    const std::size_t Size = Bytes.size() - Header;
    const std::size_t Length = Id3TagLength(Tag, Size);
    if (Length == 0 || Length > Size) {
        return;
    }
    std::string Title = Id3Title(Tag, Length);
    // A repeat of the current title, or an empty one, is not reported.
    if (!Title.empty() && Title != FTitle) {
        FTitle = std::move(Title);
        FNew = true;
    }
}

}  // namespace wmf
