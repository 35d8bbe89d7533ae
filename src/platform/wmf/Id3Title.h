// The song title of an ID3v2 tag (version 2.3 or 2.4, its TIT2 frame), as HLS packed audio
// carries one at the start of each segment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace wmf {

// The length of the whole tag (header included) that Data starts with; 0 when Data does not
// start with an ID3v2 header or has fewer than its 10 bytes.
std::size_t Id3TagLength(const std::uint8_t* Data, std::size_t Size);

// The TIT2 text of the whole tag in Data: UTF-8 for the Unicode encodings, the frame's own bytes
// for ISO-8859-1 (which stations fill with their own code page; the caller decodes announced
// text the same way everywhere). Empty when there is none or the tag cannot be read.
std::string Id3Title(const std::uint8_t* Data, std::size_t Size);

}  // namespace wmf
