/*
 * Runs the Python fixture server as a child process tied to the test by two pipes. The test keeps
 * the write end of the child's standard input, whose closing lets the script end itself, and reads
 * the child's standard output until a PORT line arrives. A port of zero marks any failed start, so
 * each early return in the constructor leaves IsRunning() false. Control requests for counts,
 * queries and resets go to the same port over a raw socket, apart from the code under test.
 */
#include "support/HttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <cerrno>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr char kScript[] = VOLNAR_SOURCE_DIR "/tests/support/http_server.py";

// Owns one descriptor and closes it on destruction unless release() gave it away; copying is
// deleted so no descriptor is closed twice.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// Reads a byte at a time so that nothing past the newline is taken from the pipe; returns false on
// end of file or an error, dropping a last line that has no newline.
bool ReadLine(int fd, std::string* line) {
    line->clear();
    char c = 0;
    for (;;) {
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n != 1) {
            return false;
        }
        if (c == '\n') {
            return true;
        }
        *line += c;
    }
}

int ConnectLocal(quint16 port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

HttpServer::HttpServer(const QString& root, const QStringList& extraArgs) {
    if (root.isEmpty()) {
        ownRoot_ = std::make_unique<QTemporaryDir>();
        root_ = ownRoot_->path();
    } else {
        root_ = root;
    }

    int in[2];
    int out[2];
    // O_CLOEXEC keeps these ends out of any other child; the dup2 actions below give the script
    // its copies as plain stdin and stdout, which do not carry the flag.
    if (::pipe2(in, O_CLOEXEC) != 0) {
        return;
    }
    Fd inRead(in[0]);
    Fd inWrite(in[1]);
    if (::pipe2(out, O_CLOEXEC) != 0) {
        return;
    }
    Fd outRead(out[0]);
    Fd outWrite(out[1]);

    std::vector<std::string> args = {"python3", kScript, "--root", root_.toStdString(),
                                     "--exit-with-stdin"};
    for (const QString& arg : extraArgs) {
        args.push_back(arg.toStdString());
    }
    // The pointers point into args, which must stay alive until posix_spawn has returned.
    std::vector<char*> argv;
    for (std::string& arg : args) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inRead.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, outWrite.get(), STDOUT_FILENO);
    const int rc =
        ::posix_spawn(&pid_, "/usr/bin/python3", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        pid_ = -1;
        return;
    }
    // Only the child keeps these ends; end of file on stdout now means the script died.
    ::close(inRead.release());
    ::close(outWrite.release());
    stdinFd_ = inWrite.release();

    std::string line;
    // Other lines are skipped; for "PORT 8123" substr(5) gives "8123". If the script dies first,
    // ReadLine fails and port_ stays 0.
    while (ReadLine(outRead.get(), &line)) {
        if (line.starts_with("PORT ")) {
            port_ = static_cast<quint16>(std::stoi(line.substr(5)));
            break;
        }
    }
}

// Closing stdin lets the script end by itself; SIGKILL and waitpid then make sure it is gone and
// reaped before the object is.
HttpServer::~HttpServer() {
    if (stdinFd_ >= 0) {
        ::close(stdinFd_);
    }
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

QString HttpServer::BaseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(port_);
}

QString HttpServer::Url(const QString& path) const {
    return BaseUrl() + path;
}

// Creates parent folders for a name like "a/b.bin" and replaces an existing file; a short write
// returns false.
bool HttpServer::AddFile(const QString& name, const QByteArray& bytes) const {
    const QString path = QDir(root_).filePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

HttpServer::RawReply HttpServer::RawGet(const QString& pathAndQuery) const {
    RawReply reply;
    Fd fd(ConnectLocal(port_));
    if (fd.get() < 0) {
        return reply;
    }
    // Connection: close makes the server end the connection after the reply, which is what ends
    // the recv loop below.
    const QByteArray request = "GET " + pathAndQuery.toUtf8() +
                               " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE.
    if (::send(fd.get(), request.constData(), request.size(), MSG_NOSIGNAL) != request.size()) {
        return reply;
    }
    QByteArray answer;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::recv(fd.get(), buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        answer.append(buffer, n);
    }
    // The status is the second word of the first line, so "HTTP/1.1 200 OK" gives 200; the body is
    // everything after the first blank line, taken as sent.
    const qsizetype headerEnd = answer.indexOf("\r\n\r\n");
    const QList<QByteArray> statusLine = answer.left(answer.indexOf("\r\n")).split(' ');
    if (headerEnd < 0 || statusLine.size() < 2) {
        return reply;
    }
    reply.status = statusLine[1].toInt();
    reply.body = answer.mid(headerEnd + 4);
    return reply;
}

int HttpServer::RequestCount(const QString& path) const {
    const RawReply reply = RawGet(QStringLiteral("/__count?path=") +
                                  QString::fromLatin1(QUrl::toPercentEncoding(path)));
    // -1 covers a failed request, a non-200 status and a body that is not a whole number.
    bool ok = false;
    const int count = reply.body.toInt(&ok);
    return reply.status == 200 && ok ? count : -1;
}

std::optional<QString> HttpServer::LastQuery(const QString& path) const {
    const RawReply reply = RawGet(QStringLiteral("/__lastquery?path=") +
                                  QString::fromLatin1(QUrl::toPercentEncoding(path)));
    if (reply.status != 200) {
        return std::nullopt;
    }
    return QString::fromUtf8(reply.body);
}

void HttpServer::ResetCounts() const {
    RawGet(QStringLiteral("/__reset"));
}

// Binding to port 0 lets the kernel choose a free port, which getsockname reads back; the socket
// is closed on return, so nothing listens there afterwards. Returns 0 on failure.
quint16 UnusedLocalPort() {
    Fd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    if (fd.get() < 0 || ::bind(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
        return 0;
    }
    return ntohs(addr.sin_port);
}
