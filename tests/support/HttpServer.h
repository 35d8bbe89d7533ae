// Starts tests/support/http_server.py on 127.0.0.1 for one test and stops it afterwards.
//
// The server serves the files of a folder and a set of fault paths (see the script's header:
// /fault/hang, /fault/cut, /redirect?to=..., /__count, ...). Its process ends when this object
// is destroyed, and also when the test process dies, since it watches its standard input.
#pragma once

#include <sys/types.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <optional>

class HttpServer {
public:
    // Serves root, or a fresh temporary folder when root is empty. extraArgs go to the script
    // (for example "--plugin", path). Check IsRunning() before use.
    explicit HttpServer(const QString& root = QString(), const QStringList& extraArgs = {});
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    bool IsRunning() const { return port_ != 0; }
    quint16 Port() const { return port_; }
    // "http://127.0.0.1:PORT", without a trailing slash.
    QString BaseUrl() const;
    // BaseUrl() + path; path starts with '/'.
    QString Url(const QString& path) const;
    const QString& Root() const { return root_; }

    // Puts a file into the served folder.
    bool AddFile(const QString& name, const QByteArray& bytes) const;

    // How many requests path (without query) has received; -1 when the server cannot be asked.
    int RequestCount(const QString& path) const;
    // The query string of the last request for path; std::nullopt when none came.
    std::optional<QString> LastQuery(const QString& path) const;
    // Forgets the counts and queries.
    void ResetCounts() const;

    // A GET of a control path over a plain socket, independent of the code under test.
    // Returns the status code and body; status 0 when the request failed.
    struct RawReply {
        int status = 0;
        QByteArray body;
    };
    RawReply RawGet(const QString& pathAndQuery) const;

private:
    std::unique_ptr<QTemporaryDir> ownRoot_;
    QString root_;
    pid_t pid_ = -1;
    int stdinFd_ = -1;
    quint16 port_ = 0;
};

// A local port on which nothing listens (bound once to get it, then released).
quint16 UnusedLocalPort();
