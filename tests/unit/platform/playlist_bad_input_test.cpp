// Damaged playlists from a station's server, in every form the playlist module reads and every
// damaged form of the bad-input table: each resolves to a clear error or to station addresses
// only, what a damage leaves readable is still found, and a huge one is refused at the size cap.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <iostream>

#include "platform/net/Playlist.h"
#include "platform/net/StreamAddress.h"
#include "support/DamagedInput.h"
#include "support/HttpServer.h"

using namespace Qt::StringLiterals;

namespace {

// /pl/NAME?type=T serves the file NAME with Content-Type T; /huge/NAME?type=T sends 200 MB of
// zero bytes with that type, as a server gone wrong would.
constexpr char kRoutes[] = R"(
import os
from http_server import prefix_route

@prefix_route("/pl/")
def playlist(req, query):
    with open(os.path.join(req.server.root, req.path.split("?")[0][4:]), "rb") as f:
        req.send_body(f.read(), query["type"][0])

@prefix_route("/huge/")
def huge(req, query):
    size = 200 << 20
    req.send_headers_only(200, {"Content-Type": query["type"][0], "Content-Length": str(size)})
    block = bytes(1 << 16)
    for _ in range(size // len(block)):
        req.wfile.write(block)
)";

// The station address found in every sample, clean or damaged; the two damages KeepsTheEntry names
// must leave it findable.
const std::string kEntry = "http://127.0.0.1:9/live.mp3";

// file is the name served and type its Content-Type. The sample pairs a clean playlist with one
// holding out-of-range numbers, bad ports and broken addresses around kEntry.
struct PlaylistForm {
    const char* name;
    const char* file;
    const char* type;
    TInputSample sample;
};

// Five forms. The reference form is served with the same type as asx, so only its content can tell
// the two apart.
const std::vector<PlaylistForm>& PlaylistForms() {
    static const std::vector<PlaylistForm> forms = {
        {"m3u",
         "list.m3u",
         "audio/x-mpegurl",
         {u"#EXTM3U\r\n#EXTINF:-1,Станция\r\nhttp://127.0.0.1:9/live.mp3\r\n"_s,
          "#EXTM3U\r\n#EXTINF:-99999999999999999999,x\r\nhttp://127.0.0.1:99999/a.mp3\r\n"
          "http://[::1/b\r\nhttp://127.0.0.1:9/live.mp3\r\n"}},
        {"pls",
         "list.pls",
         "audio/x-scpls",
         {u"[playlist]\r\nNumberOfEntries=1\r\nFile1=http://127.0.0.1:9/live.mp3\r\n"
          u"Title1=Станция\r\nLength1=-1\r\nVersion=2\r\n"_s,
          "[playlist]\r\nNumberOfEntries=2147483648\r\nFile99999999999999999999=http://a/x\r\n"
          "File-1=http://127.0.0.1:99999/a\r\nFile1=http://127.0.0.1:9/live.mp3\r\n"
          "Length1=-99999999999\r\nVersion=4294967297\r\n"}},
        {"asx",
         "list.asx",
         "video/x-ms-asf",
         {u"<asx version=\"3.0\">\r\n<entry><title>Станция</title>"
          u"<ref href=\"http://127.0.0.1:9/live.mp3\"/></entry>\r\n</asx>\r\n"_s,
          "<asx version=\"99999999999999999999\"><entry><ref href=\"http://127.0.0.1:99999/a\"/>"
          "<ref href=\"\"/></entry><entry><ref href=\"http://127.0.0.1:9/live.mp3\"/></entry>"
          "</asx>\r\n"}},
        {"xspf",
         "list.xspf",
         "application/xspf+xml",
         {u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<playlist version=\"1\" "
          u"xmlns=\"http://xspf.org/ns/0/\"><trackList><track><title>Станция</title>"
          u"<location>http://127.0.0.1:9/live.mp3</location></track></trackList></playlist>\r\n"_s,
          "<playlist version=\"-1\"><trackList><track><location>http://127.0.0.1:99999/a"
          "</location><duration>-99999999999999999999</duration></track><track><location>"
          "http://127.0.0.1:9/live.mp3</location></track></trackList></playlist>\r\n"}},
        {"reference",
         "reference.asx",
         "video/x-ms-asf",
         {u"[Reference]\r\nRef1=http://127.0.0.1:9/live.mp3\r\n"_s,
          "[Reference]\r\nRef99999999999999999999=http://127.0.0.1:99999/a\r\nRef-1=\r\n"
          "Ref1=http://127.0.0.1:9/live.mp3\r\n"}},
    };
    return forms;
}

// Damages that keep the sound content readable beside what they add.
bool KeepsTheEntry(const TDamage& damage) {
    return damage.name == std::string("invalid UTF-8") ||
           damage.name == std::string("fields out of range");
}

// The routes are written into a temporary file and passed to the test server as a plugin; then
// every form meets every damage.
TEST(PlaylistBadInput, EveryDamagedFormGivesAClearErrorOrStationAddressesOnly) {
    QTemporaryDir pluginDir;
    ASSERT_TRUE(pluginDir.isValid());
    const QString plugin = pluginDir.filePath(u"routes.py"_s);
    {
        QFile file(plugin);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kRoutes);
    }
    const HttpServer server(QString(), {u"--plugin"_s, plugin});
    ASSERT_TRUE(server.IsRunning());

    // The trace names form and damage, so a failure points at the exact pair.
    for (const PlaylistForm& form : PlaylistForms()) {
        for (const TDamage& damage : InputDamages()) {
            SCOPED_TRACE(std::string(form.name) + ": " + damage.name);
            const QString query =
                QString::fromLatin1(form.file) + u"?type="_s + QString::fromLatin1(form.type);
            QString url;
            // Huge damages stream from /huge/ and need no stored file; the others store the
            // damaged bytes under the form's file name and serve them from /pl/.
            if (damage.huge > 0) {
                url = server.Url(u"/huge/"_s + query);
            } else {
                ASSERT_TRUE(
                    server.AddFile(QString::fromLatin1(form.file), damage.bytes(form.sample)));
                url = server.Url(u"/pl/"_s + query);
            }

            // Exactly one outcome is accepted: addresses with an empty error, or no addresses with
            // a non-empty error.
            const PlaylistResolution resolution = ResolvePlaylist(url.toStdString());
            if (resolution.urls.empty()) {
                EXPECT_FALSE(resolution.error.empty());
            } else {
                EXPECT_EQ(resolution.error, "");
            }
            for (const std::string& entry : resolution.urls) {
                EXPECT_TRUE(IsStationAddress(entry)) << entry;
                // Getting the playlist's own URL back would mean the damaged list was handed on as
                // a stream.
                EXPECT_NE(entry, url.toStdString()) << "the damaged playlist played as a stream";
            }
            if (KeepsTheEntry(damage)) {
                EXPECT_NE(std::find(resolution.urls.begin(), resolution.urls.end(), kEntry),
                          resolution.urls.end());
            }
            // The 200 MB body and the single 10 MB line must both hit the size cap, whose message
            // holds "larger than".
            if (damage.huge > 0 || damage.name == std::string("one 10 MB line")) {
                EXPECT_NE(resolution.error.find("larger than"), std::string::npos)
                    << resolution.error;
            }
            // If the error has no ": ", find gives npos, and npos + 1 wraps to 0, so the whole
            // error is printed, even when empty.
            std::cout << form.name << ", " << damage.name << ": " << resolution.urls.size()
                      << " entries " << resolution.error.substr(resolution.error.find(": ") + 1)
                      << '\n';
        }
    }
}

}  // namespace
