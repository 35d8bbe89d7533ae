/*
 * Reads the title from an ID3v2 tag at the start of a buffer. Id3TagLength checks the 10-byte
 * header and gives the tag's full size. Id3Title copies the tag body, undoes whole-tag
 * unsynchronisation and skips any extended header. It then walks the frames until padding or the
 * body's end, and turns the first TIT2 frame's text into a string. Only versions 3 and 4 are read;
 * a bad size, or a compressed or encrypted title, yields an empty string.
 */
#include "platform/wmf/Id3Title.h"

#include <vector>

namespace wmf {

namespace {

// The size of the tag header, of a v2.4 footer, and of each v2.3/v2.4 frame header.
constexpr std::size_t HeaderSize = 10;

// Four bytes of 7 bits each give 28 bits; e.g. 00 00 02 01 gives 2<<7 | 1 = 257.
std::uint32_t Syncsafe(const std::uint8_t* P) {
    return (std::uint32_t{P[0]} & 0x7F) << 21 | (std::uint32_t{P[1]} & 0x7F) << 14 |
           (std::uint32_t{P[2]} & 0x7F) << 7 | (std::uint32_t{P[3]} & 0x7F);
}

std::uint32_t BigEndian(const std::uint8_t* P) {
    return std::uint32_t{P[0]} << 24 | std::uint32_t{P[1]} << 16 | std::uint32_t{P[2]} << 8 |
           std::uint32_t{P[3]};
}

// Undoes the unsynchronisation scheme: every 0xFF 0x00 stands for 0xFF.
std::vector<std::uint8_t> Resynchronised(const std::uint8_t* Data, std::size_t Size) {
    std::vector<std::uint8_t> Out;
    Out.reserve(Size);
    for (std::size_t I = 0; I < Size; ++I) {
        Out.push_back(Data[I]);
        // The 0xFF is kept and the 0x00 after it is skipped; a 0xFF at the very end stays as it
        // is.
        if (Data[I] == 0xFF && I + 1 < Size && Data[I + 1] == 0x00) {
            ++I;
        }
    }
    return Out;
}

// Picks 1 to 4 bytes by the code point's range; e.g. U+00E9 gives 0xC3 0xA9.
void AppendUtf8(std::string& Out, char32_t C) {
    if (C < 0x80) {
        Out += static_cast<char>(C);
    } else if (C < 0x800) {
        Out += static_cast<char>(0xC0 | (C >> 6));
        Out += static_cast<char>(0x80 | (C & 0x3F));
    } else if (C < 0x10000) {
        Out += static_cast<char>(0xE0 | (C >> 12));
        Out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
        Out += static_cast<char>(0x80 | (C & 0x3F));
    } else {
        Out += static_cast<char>(0xF0 | (C >> 18));
        Out += static_cast<char>(0x80 | ((C >> 12) & 0x3F));
        Out += static_cast<char>(0x80 | ((C >> 6) & 0x3F));
        Out += static_cast<char>(0x80 | (C & 0x3F));
    }
}

// UTF-16 (big-endian unless a byte-order mark says otherwise) to UTF-8, up to a NUL.
std::string Utf16Text(const std::uint8_t* Data, std::size_t Size, bool BigEndianDefault) {
    bool Big = BigEndianDefault;
    std::size_t At = 0;
    if (Size >= 2 &&
        ((Data[0] == 0xFE && Data[1] == 0xFF) || (Data[0] == 0xFF && Data[1] == 0xFE))) {
        // FE FF means big-endian and FF FE little-endian; the mark itself is not emitted.
        Big = Data[0] == 0xFE;
        At = 2;
    }
    const auto Unit = [&](std::size_t I) -> char32_t {
        return Big ? char32_t(Data[I]) << 8 | Data[I + 1] : char32_t(Data[I + 1]) << 8 | Data[I];
    };
    std::string Out;
    // At + 1 < Size makes sure a whole unit is left, so an odd trailing byte is dropped.
    for (; At + 1 < Size; At += 2) {
        char32_t C = Unit(At);
        if (C == 0) {
            break;
        }
        if (C >= 0xD800 && C < 0xDC00 && At + 3 < Size) {
            const char32_t Low = Unit(At + 2);
            if (Low >= 0xDC00 && Low < 0xE000) {
                // A high/low pair combines; e.g. D83D DE00 gives 0x10000 + (0x3D<<10) + 0x200 =
                // 0x1F600.
                C = 0x10000 + ((C - 0xD800) << 10) + (Low - 0xDC00);
                At += 2;
            }
        }
        if (C >= 0xD800 && C < 0xE000) {
            C = 0xFFFD;  // a lone surrogate
        }
        AppendUtf8(Out, C);
    }
    return Out;
}

// The text of a text frame's body (its encoding byte first).
std::string FrameText(const std::uint8_t* Body, std::size_t Size) {
    if (Size < 1) {
        return {};
    }
    const std::uint8_t Encoding = Body[0];
    ++Body;
    --Size;
    // Encodings 1 and 2 are UTF-16, read big-endian unless a byte-order mark says otherwise; 0 and
    // 3 are copied byte for byte up to a NUL, so encoding 0 text is returned without conversion to
    // UTF-8.
    if (Encoding == 1 || Encoding == 2) {
        return Utf16Text(Body, Size, true);
    }
    if (Encoding != 0 && Encoding != 3) {
        return {};
    }
    std::size_t Length = 0;
    while (Length < Size && Body[Length] != 0) {
        ++Length;
    }
    return std::string(reinterpret_cast<const char*>(Body), Length);
}

}  // namespace

std::size_t Id3TagLength(const std::uint8_t* Data, std::size_t Size) {
    // A size byte with its top bit set cannot be syncsafe, so such a header is refused, like a
    // 0xFF version or revision byte.
    if (Size < HeaderSize || Data[0] != 'I' || Data[1] != 'D' || Data[2] != '3' ||
        Data[3] == 0xFF || Data[4] == 0xFF || ((Data[6] | Data[7] | Data[8] | Data[9]) & 0x80)) {
        return 0;
    }
    // Only v2.4 with flag 0x10 has a footer; e.g. size bytes 00 00 02 01 give 10 + 257 + 10 = 277.
    const bool Footer = Data[3] == 4 && (Data[5] & 0x10);
    return HeaderSize + Syncsafe(Data + 6) + (Footer ? HeaderSize : 0);
}

std::string Id3Title(const std::uint8_t* Data, std::size_t Size) {
    const std::size_t Length = Id3TagLength(Data, Size);
    const std::uint8_t Version = Length > 0 ? Data[3] : 0;
    // Length > Size means the buffer holds only part of the tag, so nothing is read.
    if (Length == 0 || Length > Size || (Version != 3 && Version != 4)) {
        return {};
    }
    const std::uint8_t Flags = Data[5];
    // Header and footer are left out; the body is copied so that resynchronisation can replace it.
    std::vector<std::uint8_t> Body(Data + HeaderSize, Data + HeaderSize + Syncsafe(Data + 6));
    if (Flags & 0x80) {
        Body = Resynchronised(Body.data(), Body.size());
    }
    std::size_t At = 0;
    if (Flags & 0x40) {  // an extended header, skipped
        if (Body.size() < 4) {
            return {};
        }
        // A v2.4 extended header size counts its own 4 size bytes, a v2.3 one does not, hence the
        // + 4.
        At = Version == 4 ? Syncsafe(Body.data()) : BigEndian(Body.data()) + 4;
    }
    // A zero byte where a frame ID would start marks padding and ends the walk.
    while (At + HeaderSize <= Body.size() && Body[At] != 0) {
        const std::uint8_t* Frame = Body.data() + At;
        const std::size_t FrameSize = Version == 4 ? Syncsafe(Frame + 4) : BigEndian(Frame + 4);
        // Compared against the room left rather than added to At, so a huge frame size cannot
        // overflow.
        if (FrameSize > Body.size() - At - HeaderSize) {
            return {};
        }
        const std::uint8_t* Content = Frame + HeaderSize;
        std::size_t ContentSize = FrameSize;
        // At moves past the frame before the ID test, so continue goes on to the next frame.
        At += HeaderSize + FrameSize;
        if (std::string(reinterpret_cast<const char*>(Frame), 4) != "TIT2") {
            continue;
        }
        // The second flags byte: v2.4 uses 0x08 and 0x04 for compression and encryption, v2.3 uses
        // 0x80 and 0x40.
        const std::uint8_t Format = Frame[9];
        std::vector<std::uint8_t> Resynced;
        if (Version == 4) {
            if (Format & 0x0C) {
                return {};  // compressed or encrypted
            }
            if (Format & 0x01) {  // a data length indicator comes first
                if (ContentSize < 4) {
                    return {};
                }
                Content += 4;
                ContentSize -= 4;
            }
            if (Format & 0x02) {
                Resynced = Resynchronised(Content, ContentSize);
                Content = Resynced.data();
                ContentSize = Resynced.size();
            }
        } else if (Format & 0xC0) {
            return {};  // compressed or encrypted
        }
        return FrameText(Content, ContentSize);
    }
    return {};
}

}  // namespace wmf
