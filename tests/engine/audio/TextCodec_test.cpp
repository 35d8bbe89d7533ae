// The text conversions of the reader layer: the Windows-1251 table against the C library's own
// converter, and the UTF-8 / Windows-1251 choice for announced texts.

#include <gtest/gtest.h>
#include <iconv.h>

#include "platform/wmf/TextCodec.h"

namespace {

TEST(TextCodec, Cp1251MatchesTheSystemConverterForEveryByte) {
    iconv_t Cd = iconv_open("UTF-8", "CP1251");
    ASSERT_NE(Cd, reinterpret_cast<iconv_t>(-1));
    for (int B = 0; B < 256; ++B) {
        char In = static_cast<char>(B);
        char Out[8] = {};
        char* InPtr = &In;
        char* OutPtr = Out;
        std::size_t InLeft = 1;
        std::size_t OutLeft = sizeof Out;
        const std::string Mine = wmf::Utf16ToUtf8(wmf::Cp1251ToUtf16(std::string(1, In)));
        if (iconv(Cd, &InPtr, &InLeft, &OutPtr, &OutLeft) == static_cast<std::size_t>(-1)) {
            EXPECT_EQ(Mine, "\xEF\xBF\xBD") << "byte " << B << " is unassigned";
            iconv(Cd, nullptr, nullptr, nullptr, nullptr);
            continue;
        }
        EXPECT_EQ(Mine, std::string(Out, OutPtr)) << "byte " << B;
    }
    iconv_close(Cd);
}

TEST(TextCodec, AnnouncedTextsAreUtf8WhenValidOtherwiseCp1251) {
    EXPECT_EQ(wmf::DecodeAnnouncedText("\xD0\xA0\xD0\xB0\xD0\xB4\xD0\xB8\xD0\xBE"), u"Радио");
    EXPECT_EQ(wmf::DecodeAnnouncedText("\xD0\xE0\xE4\xE8\xEE \xA6"), u"Радио ¦");
    EXPECT_EQ(wmf::DecodeAnnouncedText("plain"), u"plain");
    // An overlong form is not UTF-8.
    EXPECT_FALSE(wmf::IsValidUtf8("\xC0\xAF"));
    EXPECT_FALSE(wmf::IsValidUtf8("\xED\xA0\x80"));  // a surrogate
    EXPECT_FALSE(wmf::IsValidUtf8("\xE2\x82"));      // truncated
}

TEST(TextCodec, Utf16RoundTripsAndMarksBrokenSurrogates) {
    const std::u16string Text = u"Волна 🎵";
    EXPECT_EQ(wmf::Utf8ToUtf16(wmf::Utf16ToUtf8(Text)), Text);
    EXPECT_EQ(wmf::Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

}  // namespace
