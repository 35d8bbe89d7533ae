// Choosing among an HLS master playlist's variants, on inline playlists.
#include "platform/net/HlsVariants.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Urls = std::vector<std::string>;

const std::string kBase = "http://radio.example/live/master.m3u8";

struct VariantCase {
    const char* name;
    std::string body;
    Urls urls;  // in the order they are tried
};

class HlsVariantsTest : public ::testing::TestWithParam<VariantCase> {};

TEST_P(HlsVariantsTest, NearestToThePreferredBitRateFirst) {
    const VariantCase& c = GetParam();
    EXPECT_EQ(HlsVariantsByPreference(ParseHlsVariants(c.body, kBase)), c.urls);
}

INSTANTIATE_TEST_SUITE_P(
    Masters, HlsVariantsTest,
    ::testing::Values(
        // What ffmpeg writes: BANDWIDTH 10 % above the audio bit rate, blank lines between.
        VariantCase{
            "FfmpegMasterWithCrlf",
            "#EXTM3U\r\n#EXT-X-VERSION:6\r\n"
            "#EXT-X-STREAM-INF:BANDWIDTH=70400,CODECS=\"mp4a.40.2\"\r\nv0/index.m3u8\r\n\r\n"
            "#EXT-X-STREAM-INF:BANDWIDTH=140800,CODECS=\"mp4a.40.2\"\r\nv1/index.m3u8\r\n\r\n"
            "#EXT-X-STREAM-INF:BANDWIDTH=281600,CODECS=\"mp4a.40.2\"\r\nv2/index.m3u8\r\n",
            {"http://radio.example/live/v1/index.m3u8", "http://radio.example/live/v0/index.m3u8",
             "http://radio.example/live/v2/index.m3u8"}},
        // AVERAGE-BANDWIDTH is not BANDWIDTH; a quoted comma does not end the value; a tie goes
        // to the smaller stream.
        VariantCase{"AttributesReadWhole",
                    "#EXTM3U\n"
                    "#EXT-X-STREAM-INF:AVERAGE-BANDWIDTH=128000,CODECS=\"mp4a.40.2,mp4a.40.5\","
                    "BANDWIDTH=192000\nhigh.m3u8\n"
                    "#EXT-X-STREAM-INF:CODECS=\"a,BANDWIDTH=1\",BANDWIDTH=64000\n"
                    "https://cdn.example/low.m3u8\n",
                    {"https://cdn.example/low.m3u8", "http://radio.example/live/high.m3u8"}},
        // A variant without a readable bandwidth is tried last; an address that is no station
        // address, and a tag without an address, are dropped.
        VariantCase{"UnreadableAndHostileVariants",
                    "#EXTM3U\n"
                    "#EXT-X-STREAM-INF:BANDWIDTH=abc\nnobw.m3u8\n"
                    "#EXT-X-STREAM-INF:BANDWIDTH=999999999999999999999999\nhuge.m3u8\n"
                    "#EXT-X-STREAM-INF:BANDWIDTH=320000\nfile:///etc/passwd\n"
                    "#EXT-X-STREAM-INF:BANDWIDTH=256000\n"
                    "#EXT-X-STREAM-INF:BANDWIDTH=96000\n# a comment\nmid.m3u8\n",
                    {"http://radio.example/live/mid.m3u8", "http://radio.example/live/nobw.m3u8",
                     "http://radio.example/live/huge.m3u8"}},
        // Not a master: a media playlist, and a master whose sound is in separate renditions
        // (only the demuxer can join those, so the master itself is played).
        VariantCase{
            "MediaPlaylist", "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\nseg1.ts\n", {}},
        VariantCase{
            "SeparateAudioRenditions",
            "#EXTM3U\n#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",NAME=\"en\",URI=\"a/en.m3u8\"\n"
            "#EXT-X-STREAM-INF:BANDWIDTH=128000,AUDIO=\"a\"\nv/index.m3u8\n",
            {}}),
    [](const ::testing::TestParamInfo<VariantCase>& info) { return std::string(info.param.name); });

}  // namespace
