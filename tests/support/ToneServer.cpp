/*
 * Builds the tone station in the temporary folder: ffmpeg renders the tone file, the test's routes
 * are written beside it as a plugin, and only then does the HTTP server start. Any failed step
 * returns early and leaves the server null.
 */
#include "support/ToneServer.h"

#include <QFile>
#include <QProcess>

using namespace Qt::StringLiterals;

ToneServer::ToneServer(int seconds, const QByteArray& routes) {
    const QString tone = root_.filePath(u"tone.mp3"_s);
    QProcess ffmpeg;
    ffmpeg.start(u"ffmpeg"_s,
                 {u"-nostdin"_s, u"-loglevel"_s, u"error"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                  u"sine=frequency=440:duration="_s + QString::number(seconds), u"-ac"_s, u"2"_s,
                  u"-ar"_s, u"44100"_s, u"-b:a"_s, u"128k"_s, tone});
    if (!ffmpeg.waitForFinished(60000) || !QFile::exists(tone)) {
        return;
    }
    const QString plugin = root_.filePath(u"test_routes.py"_s);
    QFile file(plugin);
    // A short write counts as a failure, so the server never starts with a partial plugin.
    if (!file.open(QIODevice::WriteOnly) || file.write(routes) != routes.size()) {
        return;
    }
    file.close();
    server_ = std::make_unique<HttpServer>(root_.path(), QStringList{u"--plugin"_s, plugin});
}
