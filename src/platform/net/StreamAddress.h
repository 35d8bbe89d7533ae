// Which addresses may be played as a station: network streams only. A station, a favourite, a
// playlist entry or a redirect naming anything else (a local file, a bare path, a FIFO, one of
// FFmpeg's own protocols such as pipe: or concat:) is refused before anything is opened, so that a
// downloaded list can neither make the player read the user's files nor hang it on a FIFO.
// Standard library only: both engines and the playlist module call it.
#pragma once

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

// True for http, https and the MMS forms (mms, mmsh, mmst); icy and icyx, SHOUTcast's spellings
// of http, count as http.
inline bool IsStationAddress(std::string_view url) {
    static constexpr std::array<std::string_view, 7> kSchemes = {
        "http://", "https://", "mms://", "mmsh://", "mmst://", "icy://", "icyx://"};
    return std::any_of(kSchemes.begin(), kSchemes.end(), [url](std::string_view scheme) {
        return url.size() > scheme.size() &&
               std::equal(scheme.begin(), scheme.end(), url.begin(), [](char known, char c) {
                   return std::tolower(static_cast<unsigned char>(c)) == known;
               });
    });
}
