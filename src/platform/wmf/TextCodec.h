// Text conversions the reader layer and the inputs need: UTF-8 and UTF-16, and Windows-1251, the
// code page in which many stations announce their titles.
#pragma once

#include <string>
#include <string_view>

namespace wmf {

bool IsValidUtf8(std::string_view Bytes);

// Invalid sequences become U+FFFD; nothing is dropped silently.
std::u16string Utf8ToUtf16(std::string_view Bytes);
// Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view Text);

std::u16string Cp1251ToUtf16(std::string_view Bytes);

// A text a stream announced: UTF-8 when the bytes are valid UTF-8, otherwise Windows-1251.
std::u16string DecodeAnnouncedText(std::string_view Bytes);

}  // namespace wmf
