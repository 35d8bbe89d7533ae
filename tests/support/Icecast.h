// A real Icecast server for tests: icecast2 on a free port of 127.0.0.1 with a generated
// configuration, fed by ffmpeg source clients (a sine tone) on the mounts a test asks for.
// Everything it starts runs in process groups of its own and ends with this object.
#pragma once

#include <sys/types.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <map>
#include <memory>
#include <string>
#include <vector>

enum class IcecastCodec { Mp3, Aac, Vorbis, Opus };

// One mount and the source that feeds it.
struct IcecastMount {
    QString path = QStringLiteral("/m.mp3");
    IcecastCodec codec = IcecastCodec::Mp3;
    int bitrateKbps = 128;
    int channels = 2;
    int sampleRate = 44100;                               // Opus is always sent at 48000
    QString stationName = QStringLiteral("Volnar Test");  // announced as icy-name
    // Encoding of the titles set with SetTitle as listeners receive them ("UTF-8", "CP1251").
    QString titleCharset = QStringLiteral("UTF-8");
    // When set, the source is a chained Ogg Vorbis stream instead (codec and bit rate aside): a
    // link per title, each with its title in its comment header, the next one at each NextLink.
    QStringList chainTitles = {};
};

class Icecast {
public:
    using Codec = IcecastCodec;
    using Mount = IcecastMount;

    // Starts the server and one source per mount, and waits until every mount is live.
    explicit Icecast(const std::vector<Mount>& mounts = {Mount{}});
    ~Icecast();
    Icecast(const Icecast&) = delete;
    Icecast& operator=(const Icecast&) = delete;

    // True when the server runs and every mount went live; Error() says why not.
    bool IsRunning() const { return running_; }
    const QString& Error() const { return error_; }

    quint16 Port() const { return port_; }
    // "http://127.0.0.1:PORT" + path.
    QString Url(const QString& path) const;

    // Announces a new title on an MP3 or AAC mount through the admin interface. The bytes are
    // passed as they are, in the mount's titleCharset (so Windows-1251 bytes reach listeners as
    // such).
    bool SetTitle(const QString& path, const QByteArray& title) const;

    // Ends the current link of a chained mount (see chainTitles); the next title's link follows.
    void NextLink(const QString& path) const;

    // Ends the source of a mount: listeners see the stream end.
    void StopSource(const QString& path);

private:
    bool StartServer(const std::vector<Mount>& mounts);
    bool StartSource(const Mount& mount);
    bool StartChainSource(const Mount& mount);
    bool WaitLive(const QString& path) const;

    std::unique_ptr<QTemporaryDir> dir_;
    QString sourcePassword_;
    QString adminPassword_;
    quint16 port_ = 0;
    pid_t server_ = -1;
    std::map<QString, pid_t> sources_;  // mount path -> ffmpeg process (group leader)
    std::map<QString, QString> charsets_;
    bool running_ = false;
    QString error_;
};
