// The playlist parsers and format detection on inline fixtures.
#include "platform/net/Playlist.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Urls = std::vector<std::string>;

// urls lists every playable entry in file order; nested names the subset that are themselves
// playlists, empty by default.
struct ParseCase {
    const char* name;
    PlaylistFormat format;
    std::string body;
    Urls urls;
    Urls nested = {};
};

// Relative entries resolve against this: "stream one.mp3" becomes .../lists/stream%20one.mp3,
// "/root.aac" goes to the host root and "../up.ogg" to the folder above lists.
const std::string kBase = "http://radio.example/lists/station.pls";

class PlaylistParseTest : public ::testing::TestWithParam<ParseCase> {};

// Both lists are compared whole, so order, duplicates and extras all count.
TEST_P(PlaylistParseTest, YieldsTheEntriesInOrder) {
    const ParseCase& c = GetParam();
    const PlaylistEntries entries = ParsePlaylist(c.format, c.body, kBase);
    EXPECT_EQ(entries.urls, c.urls);
    EXPECT_EQ(entries.nested, c.nested);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, PlaylistParseTest,
    ::testing::Values(
        ParseCase{"M3uExtendedWithCrlfAndBom",
                  PlaylistFormat::M3u,
                  "\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:-1,Station\r\nhttp://a.example:8000/live\r\n\r\n"
                  "#EXTINF:-1,Backup\r\nhttp://b.example/live.mp3\r\n",
                  {"http://a.example:8000/live", "http://b.example/live.mp3"}},
        ParseCase{"M3uRelativeAndSpaces",
                  PlaylistFormat::M3u,
                  "  stream one.mp3  \n/root.aac\n../up.ogg\nhttp://c.example/a b?x=1 2\n",
                  {"http://radio.example/lists/stream%20one.mp3", "http://radio.example/root.aac",
                   "http://radio.example/up.ogg", "http://c.example/a%20b?x=1%202"}},
        ParseCase{
            "M3uLocalFilesAndOtherSchemesAreDropped",
            PlaylistFormat::M3u,
            "file:///etc/passwd\nC:\\Music\\x.mp3\njavascript:alert(1)\nmms://d.example/live\n",
            {"mms://d.example/live"}},
        ParseCase{"M3uNestedPlaylistsAreMarked",
                  PlaylistFormat::M3u,
                  "http://e.example/more.pls\nhttp://e.example/s.mp3\n",
                  {"http://e.example/more.pls", "http://e.example/s.mp3"},
                  {"http://e.example/more.pls"}},
        ParseCase{"M3uEmpty", PlaylistFormat::M3u, "#EXTM3U\r\n\r\n", {}},
        ParseCase{"PlsOrderedByNumberNotByLine",
                  PlaylistFormat::Pls,
                  "[playlist]\r\nNumberOfEntries=3\r\nFile2=http://x.example/2\r\nTitle2=Two\r\n"
                  "file1 = "
                  "http://x.example/1\r\nFile10=http://x.example/10\r\nLength1=-1\r\nVersion=2\r\n",
                  {"http://x.example/1", "http://x.example/2", "http://x.example/10"}},
        ParseCase{"PlsUtf16WithBom",
                  PlaylistFormat::Pls,
                  std::string("\xFF\xFE[\0p\0l\0a\0y\0l\0i\0s\0t\0]\0\n\0F\0i\0l\0e\0001\0="
                              "\0h\0t\0t\0p\0:\0/\0/\0u\0/\0s\0\n\0",
                              64),
                  {"http://u/s"}},
        ParseCase{"PlsMalformedLinesAreSkipped",
                  PlaylistFormat::Pls,
                  "[playlist]\nFileX=http://bad.example/\nFile=http://bad.example/"
                  "2\nFile3\nFile4=\nFile5=rel/x\n",
                  {"http://radio.example/lists/rel/x"}},
        ParseCase{"Reference",
                  PlaylistFormat::Reference,
                  "[Reference]\r\nRef1=http://wm.example/live?MSWMExt=.asf\r\nRef2=http://"
                  "wm2.example:80/live\r\n",
                  {"http://wm.example/live?MSWMExt=.asf", "http://wm2.example:80/live"}},
        ParseCase{"AsxMixedCaseWithBareAmpersandsAndEntryRef",
                  PlaylistFormat::Asx,
                  "<ASX version=\"3.0\">\r\n<!-- <ref href=\"http://commented.example/\"/> -->\r\n"
                  "<Entry><Title>Radio</Title><Ref HREF = \"mms://m.example/live?a=1&b=2\" />"
                  "<ref href='http://h.example/x.asf?a=1&amp;b=2'/></Entry>\r\n"
                  "<EntryRef href=\"http://n.example/next\"/>\r\n</ASX>",
                  {"mms://m.example/live?a=1&b=2", "http://h.example/x.asf?a=1&b=2",
                   "http://n.example/next"},
                  {"http://n.example/next"}},
        ParseCase{
            "AsxTruncatedKeepsWhatWasRead",
            PlaylistFormat::Asx,
            "<asx><entry><ref href=\"http://t.example/1\"/></entry><entry><ref href=\"http://t.exa",
            {"http://t.example/1"}},
        ParseCase{
            "XspfTrackLocationsOnly",
            PlaylistFormat::Xspf,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<playlist version=\"1\" "
            "xmlns=\"http://xspf.org/ns/0/\">"
            "<location>http://self.example/list.xspf</location><trackList>"
            "<track><title>A</title><location> http://x.example/a?x=1&amp;y=2 </location></track>"
            "<track><location><![CDATA[http://x.example/b?p=</q>]]></location></track>"
            "<track><location>relative.ogg</location></track></trackList></playlist>",
            {"http://x.example/a?x=1&y=2", "http://x.example/b?p=%3C/q%3E",
             "http://radio.example/lists/relative.ogg"}},
        ParseCase{"XspfMalformed",
                  PlaylistFormat::Xspf,
                  "<playlist><trackList><track><location>http://x.example/ok</location></track>"
                  "<track><location>http://x.example/unclosed",
                  {"http://x.example/ok"}}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

// Only the last path segment's extension counts, in any case and ignoring query and fragment; m3u8
// maps to M3u, and an extension on the host or an inner segment gives None.
TEST(PlaylistFormat, ByExtension) {
    EXPECT_EQ(PlaylistFormatByUrl("http://a/b/list.M3U"), PlaylistFormat::M3u);
    EXPECT_EQ(PlaylistFormatByUrl("http://a/live.m3u8?token=1"), PlaylistFormat::M3u);
    EXPECT_EQ(PlaylistFormatByUrl("http://a/x.pls#frag"), PlaylistFormat::Pls);
    EXPECT_EQ(PlaylistFormatByUrl("http://a/x.asx"), PlaylistFormat::Asx);
    EXPECT_EQ(PlaylistFormatByUrl("http://a/x.xspf"), PlaylistFormat::Xspf);
    EXPECT_EQ(PlaylistFormatByUrl("http://a/x.mp3"), PlaylistFormat::None);
    EXPECT_EQ(PlaylistFormatByUrl("http://a.pls/stream"), PlaylistFormat::None);
    EXPECT_EQ(PlaylistFormatByUrl("http://a/list.pls/stream"), PlaylistFormat::None);
    EXPECT_EQ(PlaylistFormatByUrl("http://host.m3u"), PlaylistFormat::None);
}

// A playlist content type decides on its own, parameters ignored; a stream type such as audio/mpeg
// gives None whatever the body holds.
TEST(PlaylistFormat, ByContentTypeAndBody) {
    EXPECT_EQ(PlaylistFormatByContent("audio/x-mpegurl; charset=utf-8", ""), PlaylistFormat::M3u);
    EXPECT_EQ(PlaylistFormatByContent("audio/x-scpls", ""), PlaylistFormat::Pls);
    EXPECT_EQ(PlaylistFormatByContent("application/xspf+xml", ""), PlaylistFormat::Xspf);
    EXPECT_EQ(PlaylistFormatByContent("audio/mpeg", "[playlist]"), PlaylistFormat::None);
    // Windows Media servers use one type for the stream and for its descriptions.
    EXPECT_EQ(PlaylistFormatByContent("video/x-ms-asf", "  <ASX version=\"3\">"),
              PlaylistFormat::Asx);
    // Under video/x-ms-asf the body decides: <ASX after leading spaces gave Asx above, a
    // [Reference] section gives Reference.
    EXPECT_EQ(PlaylistFormatByContent("video/x-ms-asf", "[Reference]\r\nRef1=http://x/"),
              PlaylistFormat::Reference);
    // A body that starts with neither, as a binary stream would, leaves the type meaning a stream:
    // None.
    EXPECT_EQ(PlaylistFormatByContent("video/x-ms-asf",
                                      std::string("\x30\x26\xB2\x75\x8E\x66\xCF\x11", 8)),
              PlaylistFormat::None);
    // An unspecific type falls back to the body, skipping a UTF-8 BOM; with no type at all, the
    // XSPF namespace on the root element is enough.
    EXPECT_EQ(PlaylistFormatByContent("text/plain", "\xEF\xBB\xBF[playlist]\nFile1=x"),
              PlaylistFormat::Pls);
    EXPECT_EQ(PlaylistFormatByContent(
                  "", "<?xml version='1.0'?><playlist xmlns='http://xspf.org/ns/0/'>"),
              PlaylistFormat::Xspf);
}

// HLS is told by #EXT-X- tags; #EXTM3U with only #EXTINF is an ordinary playlist.
TEST(PlaylistFormat, HlsIsRecognisedByItsTags) {
    EXPECT_TRUE(IsHlsPlaylist("#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:10\nseg1.aac\n"));
    EXPECT_FALSE(IsHlsPlaylist("#EXTM3U\n#EXTINF:-1,Radio\nhttp://x/live\n"));
}

// URLs with no playlist extension come back as their own single entry with no error; port 1 on
// loopback makes any real request fail, so an empty error shows none was made.
TEST(PlaylistResolve, StreamsComeBackWithoutAnyRequest) {
    // Nothing listens at these addresses: a request would fail and leave an error.
    for (const std::string url :
         {"http://127.0.0.1:1/live.mp3", "mms://127.0.0.1:1/live", "icy://127.0.0.1:1/x"}) {
        const PlaylistResolution resolution = ResolvePlaylist(url);
        EXPECT_EQ(resolution.urls, Urls{url});
        EXPECT_EQ(resolution.error, "");
    }
}

// Local paths, file: in any case, pipe: and concat: forms, rtsp and malformed http URLs give no
// entries and a nonempty error.
TEST(PlaylistResolve, AnythingButANetworkStreamIsRefusedUnopened) {
    // A FIFO at one of these would block whoever opened it; the refusal comes before any open.
    for (const std::string url :
         {"file:///tmp/volnar.fifo", "/tmp/volnar.fifo", "volnar.fifo", "FILE:///etc/passwd",
          "pipe:0", "concat:/a|/b", "rtsp://x/y", "http:/x", "http://", ""}) {
        const PlaylistResolution resolution = ResolvePlaylist(url);
        EXPECT_TRUE(resolution.urls.empty()) << url;
        EXPECT_NE(resolution.error, "") << url;
    }
    // The scheme check ignores case: HTTPS passes through unchanged.
    EXPECT_EQ(ResolvePlaylist("HTTPS://127.0.0.1:1/live.mp3").urls,
              Urls{"HTTPS://127.0.0.1:1/live.mp3"});
}

}  // namespace
