// An ICY metadata block on any bytes: the title found is decoded (UTF-8 or Windows-1251) to
// text that converts to valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/wmf/IcyMetadata.h"
#include "platform/wmf/TextCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view block(reinterpret_cast<const char*>(data), size);
    const std::string title = wmf::IcyStreamTitle(block);
    if (title.size() > block.size()) {
        std::abort();
    }
    const std::string text = wmf::Utf16ToUtf8(wmf::DecodeAnnouncedText(title));
    if (!wmf::IsValidUtf8(text)) {
        std::abort();
    }
    // The Unicode forms convert back and forth without loss for valid input.
    if (wmf::IsValidUtf8(block) && wmf::Utf16ToUtf8(wmf::Utf8ToUtf16(block)) != block) {
        std::abort();
    }
    return 0;
}
