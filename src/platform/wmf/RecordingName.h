// File and folder names for recordings, made from texts a station sends: no path separators, no
// characters that other file systems (a FAT memory stick, a Windows share) refuse, no control
// characters, no leading dot (a hidden file, or "." and ".."), and no longer than a name may be.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace wmf {

// utf8 made safe as one path component, at most maxBytes long (cut at a character's boundary);
// fallback when nothing is left.
std::string SafeFileName(std::string_view utf8, std::string_view fallback,
                         std::size_t maxBytes = 120);

}  // namespace wmf
