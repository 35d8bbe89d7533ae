/*
 * Converts text between UTF-8, UTF-16 and Windows-1251, for texts whose encoding a stream does not
 * declare. One UTF-8 sequence decoder serves both validation and UTF-8 to UTF-16 conversion. An
 * invalid sequence becomes U+FFFD, and decoding resumes after the bytes already consumed. UTF-16
 * to UTF-8 joins surrogate pairs and replaces lone surrogates. DecodeAnnouncedText reads bytes as
 * UTF-8 only when the whole string validates, and otherwise as Windows-1251, which maps every byte
 * and so cannot fail.
 */
#include "platform/wmf/TextCodec.h"

#include <array>
#include <cstdint>

namespace wmf {

namespace {

constexpr char16_t Replacement = 0xFFFD;

// Decodes one UTF-8 sequence at Bytes[Pos]; advances Pos. Returns false for an invalid sequence
// (overlong forms, surrogates, values above U+10FFFF and truncated sequences included), having
// advanced past its first byte.
bool DecodeUtf8(std::string_view Bytes, std::size_t& Pos, char32_t& Code) {
    // The caller guarantees Pos < Bytes.size(); the lead byte is consumed even when the sequence
    // turns out invalid, so callers always make progress.
    const auto Lead = static_cast<std::uint8_t>(Bytes[Pos++]);
    if (Lead < 0x80) {
        Code = Lead;
        return true;
    }
    int More = 0;
    char32_t Min = 0;
    if ((Lead & 0xE0) == 0xC0) {
        More = 1;
        Code = Lead & 0x1F;
        Min = 0x80;
    } else if ((Lead & 0xF0) == 0xE0) {
        More = 2;
        Code = Lead & 0x0F;
        Min = 0x800;
    } else if ((Lead & 0xF8) == 0xF0) {
        More = 3;
        Code = Lead & 0x07;
        Min = 0x10000;
    } else {
        return false;
    }
    // Each continuation byte must have the form 10xxxxxx; a stray lead or ASCII byte here ends the
    // sequence without being consumed, so it is decoded on its own next time.
    for (int I = 0; I < More; ++I) {
        if (Pos >= Bytes.size()) {
            return false;
        }
        const auto Next = static_cast<std::uint8_t>(Bytes[Pos]);
        if ((Next & 0xC0) != 0x80) {
            return false;
        }
        // Example: C3 A9 gives Code 0x03, then (0x03 << 6) | 0x29 = 0xE9.
        Code = (Code << 6) | (Next & 0x3F);
        ++Pos;
    }
    // Rejects overlong forms, such as C0 80 giving 0 below Min 0x80, as well as code points past
    // U+10FFFF and UTF-16 surrogate values.
    return Code >= Min && Code <= 0x10FFFF && !(Code >= 0xD800 && Code <= 0xDFFF);
}

// Windows-1251 bytes 0x80..0xBF; 0xC0..0xFF are U+0410..U+044F in order. 0x98 is unassigned.
constexpr std::array<char16_t, 64> Cp1251High = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
};

}  // namespace

bool IsValidUtf8(std::string_view Bytes) {
    std::size_t Pos = 0;
    char32_t Code = 0;
    while (Pos < Bytes.size()) {
        if (!DecodeUtf8(Bytes, Pos, Code)) {
            return false;
        }
    }
    return true;
}

std::u16string Utf8ToUtf16(std::string_view Bytes) {
    std::u16string Result;
    // Each output unit consumes at least one input byte, except a 4-byte sequence, which gives two
    // units, so Bytes.size() units always suffice.
    Result.reserve(Bytes.size());
    std::size_t Pos = 0;
    while (Pos < Bytes.size()) {
        char32_t Code = 0;
        if (!DecodeUtf8(Bytes, Pos, Code)) {
            Result.push_back(Replacement);
        } else if (Code >= 0x10000) {
            // Example: U+1F600 minus 0x10000 is 0xF600, giving high 0xD83D and low 0xDE00.
            Code -= 0x10000;
            Result.push_back(static_cast<char16_t>(0xD800 + (Code >> 10)));
            Result.push_back(static_cast<char16_t>(0xDC00 + (Code & 0x3FF)));
        } else {
            Result.push_back(static_cast<char16_t>(Code));
        }
    }
    return Result;
}

std::string Utf16ToUtf8(std::u16string_view Text) {
    std::string Result;
    Result.reserve(Text.size());
    for (std::size_t I = 0; I < Text.size(); ++I) {
        char32_t Code = Text[I];
        // A high surrogate joins the next unit only when that unit is a low surrogate; otherwise
        // it falls to the replacement below.
        if (Code >= 0xD800 && Code <= 0xDBFF && I + 1 < Text.size() && Text[I + 1] >= 0xDC00 &&
            Text[I + 1] <= 0xDFFF) {
            Code = 0x10000 + ((Code - 0xD800) << 10) + (Text[I + 1] - 0xDC00);
            ++I;
        } else if (Code >= 0xD800 && Code <= 0xDFFF) {
            // A lone surrogate becomes U+FFFD, which is then written as three bytes.
            Code = Replacement;
        }
        if (Code < 0x80) {
            Result.push_back(static_cast<char>(Code));
        } else if (Code < 0x800) {
            Result.push_back(static_cast<char>(0xC0 | (Code >> 6)));
            Result.push_back(static_cast<char>(0x80 | (Code & 0x3F)));
        } else if (Code < 0x10000) {
            Result.push_back(static_cast<char>(0xE0 | (Code >> 12)));
            Result.push_back(static_cast<char>(0x80 | ((Code >> 6) & 0x3F)));
            Result.push_back(static_cast<char>(0x80 | (Code & 0x3F)));
        } else {
            Result.push_back(static_cast<char>(0xF0 | (Code >> 18)));
            Result.push_back(static_cast<char>(0x80 | ((Code >> 12) & 0x3F)));
            Result.push_back(static_cast<char>(0x80 | ((Code >> 6) & 0x3F)));
            Result.push_back(static_cast<char>(0x80 | (Code & 0x3F)));
        }
    }
    return Result;
}

std::u16string Cp1251ToUtf16(std::string_view Bytes) {
    std::u16string Result;
    Result.reserve(Bytes.size());
    for (const char C : Bytes) {
        const auto B = static_cast<std::uint8_t>(C);
        if (B < 0x80) {
            Result.push_back(B);
        } else if (B < 0xC0) {
            // Indexes the 64-entry table by offset from 0x80.
            Result.push_back(Cp1251High[B - 0x80]);
        } else {
            Result.push_back(static_cast<char16_t>(0x0410 + (B - 0xC0)));
        }
    }
    return Result;
}

std::u16string DecodeAnnouncedText(std::string_view Bytes) {
    // Pure ASCII passes validation, and both decoders would give the same result for it.
    return IsValidUtf8(Bytes) ? Utf8ToUtf16(Bytes) : Cp1251ToUtf16(Bytes);
}

}  // namespace wmf
