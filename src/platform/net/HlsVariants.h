// The variants of an HLS master playlist (#EXT-X-STREAM-INF) and the order in which a radio
// player tries them: nearest to the bit rate it prefers first. Standard library only, pure.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The bit rate a listener is served when a station offers several: what an MP3 radio stream
// usually has, enough for music, small enough for a weak line.
inline constexpr long kPreferredHlsBitRate = 128000;

struct HlsVariant {
    std::string url;  // absolute address of the variant's media playlist
    long bandwidth;   // BANDWIDTH attribute, bit/s (0 when missing or unreadable)
};

// The variants of a master playlist in the order written, their addresses resolved against base;
// a variant whose address is not a station address (IsStationAddress) is left out. A media
// playlist yields none. A master whose variants take their sound from separate renditions
// (#EXT-X-MEDIA with a URI) also yields none: only the demuxer can join them, so it gets the
// master.
std::vector<HlsVariant> ParseHlsVariants(std::string_view body, const std::string& base);

// The variants' addresses ordered by the distance of their bandwidth from preferredBitRate, the
// lower of two equally near first; variants without a bandwidth come last, in the order written.
std::vector<std::string> HlsVariantsByPreference(std::vector<HlsVariant> variants,
                                                 long preferredBitRate = kPreferredHlsBitRate);
