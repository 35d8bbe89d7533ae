// A local station that sends a sine tone: an MP3 file made by ffmpeg, served by the
// fault-injecting HTTP server together with routes of the test's own (a plugin, see
// http_server.py), for tests that need a real stream that ends, stalls or goes away.
#pragma once

#include <QByteArray>
#include <QTemporaryDir>
#include <memory>

#include "support/HttpServer.h"

class ToneServer {
public:
    // "/tone.mp3" holds seconds of a 440 Hz tone (stereo, 44.1 kHz, 128 kbit/s); routes is the
    // Python source of the test's own routes, which find the file at req.server.root.
    ToneServer(int seconds, const QByteArray& routes);

    bool IsRunning() const { return server_ && server_->IsRunning(); }
    // Null when the tone or the server could not be made.
    HttpServer* Server() { return server_.get(); }

private:
    QTemporaryDir root_;
    std::unique_ptr<HttpServer> server_;
};
