/*
 * Runs a private Icecast server for a test, one source process per mount. The constructor writes a
 * configuration into a temporary folder and starts icecast2, up to three times. It then starts an
 * ffmpeg sine encoder or the chained Ogg script for each mount, then waits until each mount shows
 * on the status page; running_ is set only after all of that, and each failure leaves a reason in
 * error_. Every child leads its own process group so EndGroup can end it with whatever it spawned.
 * sources_ maps mount paths to source pids and charsets_ to title charsets, for NextLink,
 * WaitLive, SetTitle and StopSource.
 */
#include "support/Icecast.h"

#include "support/HttpServer.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QThread>
#include <QUrl>
#include <string>

namespace {

// A chosen port can be taken by another process before icecast2 binds it; each attempt picks a
// port anew.
constexpr int kStartAttempts = 3;
// Bounds both the wait for the server's first answer and the wait for each mount to go live.
constexpr int kLiveTimeoutMs = 20000;

QString RandomPassword() {
    return QString::number(QRandomGenerator::global()->generate64(), 36);
}

// Escapes <, >, & and quotes so a mount path or charset cannot break the configuration's XML.
QString XmlEscaped(const QString& text) {
    return text.toHtmlEscaped();
}

// Starts argv in a process group of its own with stdout and stderr going to logPath.
pid_t Spawn(const std::vector<std::string>& args, const QString& logPath) {
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const QByteArray log = logPath.toLocal8Bit();
    // The log is opened as the child's stdout in append mode, and stderr is then made a copy of
    // it; the dup2 must come after the open.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.constData(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    // Standard input reads /dev/null so no child waits on the test's own input.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Process group 0 makes the child the leader of a new group whose id is its pid, which is what
    // lets EndGroup signal -pid.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = -1;
    // posix_spawnp searches PATH for argv[0]; on failure the function returns -1.
    if (posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ) != 0) {
        pid = -1;
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Does not block; true only once the child has ended, and that call also reaps it.
bool Exited(pid_t pid) {
    int status = 0;
    return ::waitpid(pid, &status, WNOHANG) == pid;
}

// Ends the whole process group: SIGTERM, then SIGKILL if it lingers.
void EndGroup(pid_t pid) {
    // Waits up to 100 × 20 ms = 2 s for the leader. After it ends, SIGKILL goes to the group for
    // members that outlived it; after the wait, SIGKILL and a blocking waitpid end and reap it.
    if (pid <= 0) {
        return;
    }
    ::kill(-pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (Exited(pid)) {
            ::kill(-pid, SIGKILL);  // any child it left behind
            return;
        }
        QThread::msleep(20);
    }
    ::kill(-pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// libcurl write callback: returning the full size accepts every byte; any other value would abort
// the transfer.
size_t Append(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// A small GET with libcurl; empty on failure.
std::string Get(const std::string& url, const std::string& userPassword = {}) {
    std::string body;
    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
        return body;
    }
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // CURLOPT_NOSIGNAL keeps libcurl from using signals for its timeout, which matters in a
    // process with several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 5000L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Append);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    if (!userPassword.empty()) {
        curl_easy_setopt(curl, CURLOPT_USERPWD, userPassword.c_str());
    }
    // Only transport failures clear the body; an HTTP error status still returns whatever page the
    // server sent.
    if (curl_easy_perform(curl) != CURLE_OK) {
        body.clear();
    }
    curl_easy_cleanup(curl);
    return body;
}

}  // namespace

Icecast::Icecast(const std::vector<Mount>& mounts)
    : dir_(std::make_unique<QTemporaryDir>()),
      sourcePassword_(RandomPassword()),
      adminPassword_(RandomPassword()) {
    if (!dir_->isValid()) {
        error_ = QStringLiteral("no temporary folder");
        return;
    }
    bool started = false;
    for (int attempt = 0; attempt < kStartAttempts && !started; ++attempt) {
        started = StartServer(mounts);
    }
    if (!started) {
        return;
    }
    // All sources are started before any is waited for, so their start-ups overlap.
    for (const Mount& mount : mounts) {
        if (!StartSource(mount)) {
            return;
        }
    }
    for (const Mount& mount : mounts) {
        if (!WaitLive(mount.path)) {
            error_ =
                QStringLiteral("mount %1 did not go live; see %2").arg(mount.path, dir_->path());
            return;
        }
    }
    running_ = true;
}

Icecast::~Icecast() {
    // Sources are ended before the server they feed.
    for (auto& [path, pid] : sources_) {
        EndGroup(pid);
    }
    EndGroup(server_);
}

QString Icecast::Url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path);
}

bool Icecast::StartServer(const std::vector<Mount>& mounts) {
    port_ = UnusedLocalPort();
    const QString root = dir_->path();
    const QString logs = root + QStringLiteral("/log");
    QDir().mkpath(logs);
    // icecast2 refuses to run as root: it drops to the Debian package's user, which must be able
    // to read the configuration and write its logs.
    const bool root_user = ::geteuid() == 0;
    ::chmod(QFile::encodeName(root).constData(), 0755);
    if (root_user) {
        const passwd* user = ::getpwnam("icecast2");
        const group* grp = ::getgrnam("icecast");
        if (user == nullptr || grp == nullptr) {
            error_ = QStringLiteral("the icecast2 user or icecast group is missing");
            return false;
        }
        if (::chown(QFile::encodeName(logs).constData(), user->pw_uid, grp->gr_gid) != 0) {
            error_ = QStringLiteral("cannot give the log folder to icecast2");
            return false;
        }
    }
    QString mountsXml;
    for (const Mount& mount : mounts) {
        // The charset is kept for SetTitle, which sends it along with each title.
        charsets_[mount.path] = mount.titleCharset;
        mountsXml +=
            QStringLiteral("<mount><mount-name>%1</mount-name><charset>%2</charset></mount>\n")
                .arg(XmlEscaped(mount.path), XmlEscaped(mount.titleCharset));
    }
    // %5 appears twice, for the log folder and the pid file; QString::arg with several arguments
    // replaces every occurrence of each marker.
    const QString config =
        QStringLiteral(
            "<icecast>\n"
            "<location>test</location><admin>test@localhost</admin><hostname>127.0.0.1</hostname>\n"
            "<limits><clients>100</clients><sources>20</sources><queue-size>524288</queue-size>"
            "<client-timeout>30</client-timeout><header-timeout>15</header-timeout>"
            "<source-timeout>10</source-timeout><burst-on-connect>1</burst-on-connect>"
            "<burst-size>65536</burst-size></limits>\n"
            "<authentication><source-password>%1</source-password><admin-user>admin</admin-user>"
            "<admin-password>%2</admin-password></authentication>\n"
            "<listen-socket><port>%3</port><bind-address>127.0.0.1</bind-address></listen-socket>\n"
            "%4"
            "<fileserve>1</fileserve>\n"
            "<paths><basedir>/usr/share/icecast2</basedir><logdir>%5</logdir>"
            "<webroot>/usr/share/icecast2/web</webroot><adminroot>/usr/share/icecast2/admin</"
            "adminroot>"
            "<pidfile>%5/icecast.pid</pidfile></paths>\n"
            "<logging><errorlog>error.log</errorlog><accesslog>access.log</accesslog><loglevel>3</"
            "loglevel>"
            "</logging>\n"
            "<security><chroot>0</chroot>%6</security>\n"
            "</icecast>\n")
            .arg(sourcePassword_, adminPassword_, QString::number(port_), mountsXml,
                 XmlEscaped(logs),
                 root_user
                     ? QStringLiteral(
                           "<changeowner><user>icecast2</user><group>icecast</group></changeowner>")
                     : QString());
    const QString configPath = root + QStringLiteral("/icecast.xml");
    QFile file(configPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(config.toUtf8()) < 0) {
        error_ = QStringLiteral("cannot write the configuration");
        return false;
    }
    file.close();
    ::chmod(QFile::encodeName(configPath).constData(), 0644);

    // Ends a server left by an earlier failed attempt; EndGroup ignores a pid of zero or less.
    EndGroup(server_);
    server_ =
        Spawn({"icecast2", "-c", configPath.toStdString()}, root + QStringLiteral("/icecast.out"));
    if (server_ <= 0) {
        error_ = QStringLiteral("cannot start icecast2");
        return false;
    }
    const std::string status =
        QStringLiteral("http://127.0.0.1:%1/status-json.xsl").arg(port_).toStdString();
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < kLiveTimeoutMs) {
        // An early exit is reported at once rather than after the full timeout; Exited has already
        // reaped the process, so server_ is cleared.
        if (Exited(server_)) {
            server_ = -1;
            error_ = QStringLiteral("icecast2 ended at start (port %1 taken?)").arg(port_);
            return false;
        }
        // The status page answering with "icestats" is taken as the server being up.
        if (Get(status).find("icestats") != std::string::npos) {
            return true;
        }
        QThread::msleep(50);
    }
    error_ = QStringLiteral("icecast2 did not answer");
    return false;
}

bool Icecast::StartSource(const Mount& mount) {
    // Mounts with chain titles get the Python chained Ogg source instead of ffmpeg.
    if (!mount.chainTitles.isEmpty()) {
        return StartChainSource(mount);
    }
    const bool opus = mount.codec == Codec::Opus;
    // libopus takes 48 kHz and a few lower rates only, so Opus mounts always use 48000 whatever
    // sampleRate says.
    const int rate = opus ? 48000 : mount.sampleRate;
    // -re makes ffmpeg produce the endless lavfi sine tone at its real pace, so the mount carries
    // a live-rate stream.
    std::vector<std::string> args = {
        "ffmpeg",   "-hide_banner",
        "-nostdin", "-loglevel",
        "error",    "-re",
        "-f",       "lavfi",
        "-i",       "sine=frequency=440:sample_rate=" + std::to_string(rate),
        "-ac",      std::to_string(mount.channels),
        "-ar",      std::to_string(rate)};
    const std::string bitrate = std::to_string(mount.bitrateKbps) + "k";
    switch (mount.codec) {
        case Codec::Mp3:
            args.insert(args.end(), {"-c:a", "libmp3lame", "-b:a", bitrate, "-content_type",
                                     "audio/mpeg", "-f", "mp3"});
            break;
        case Codec::Aac:
            args.insert(args.end(), {"-c:a", "aac", "-b:a", bitrate, "-content_type", "audio/aac",
                                     "-f", "adts"});
            break;
        case Codec::Vorbis:
            args.insert(args.end(), {"-c:a", "libvorbis", "-b:a", bitrate, "-content_type",
                                     "audio/ogg", "-f", "ogg"});
            break;
        case Codec::Opus:
            args.insert(args.end(), {"-c:a", "libopus", "-b:a", bitrate, "-content_type",
                                     "audio/ogg", "-f", "ogg"});
            break;
    }
    args.insert(args.end(), {"-ice_name", mount.stationName.toStdString(),
                             QStringLiteral("icecast://source:%1@127.0.0.1:%2%3")
                                 .arg(sourcePassword_)
                                 .arg(port_)
                                 .arg(mount.path)
                                 .toStdString()});
    // A mount "/a.aac" logs to "ffmpeg_a.aac.log" in the temporary folder.
    const QString log = dir_->path() + QStringLiteral("/ffmpeg") +
                        QString(mount.path).replace(u'/', u'_') + QStringLiteral(".log");
    const pid_t pid = Spawn(args, log);
    if (pid <= 0) {
        error_ = QStringLiteral("cannot start ffmpeg");
        return false;
    }
    sources_[mount.path] = pid;
    return true;
}

bool Icecast::StartChainSource(const Mount& mount) {
    // The script gets the mount URL, the source password and then the titles, one argument each.
    std::vector<std::string> args = {"/usr/bin/python3",
                                     VOLNAR_SOURCE_DIR "/tests/support/ogg_chain_source.py",
                                     Url(mount.path).toStdString(), sourcePassword_.toStdString()};
    for (const QString& title : mount.chainTitles) {
        args.push_back(title.toStdString());
    }
    const QString log = dir_->path() + QStringLiteral("/chain") +
                        QString(mount.path).replace(u'/', u'_') + QStringLiteral(".log");
    const pid_t pid = Spawn(args, log);
    if (pid <= 0) {
        error_ = QStringLiteral("cannot start the chained Ogg source");
        return false;
    }
    sources_[mount.path] = pid;
    return true;
}

void Icecast::NextLink(const QString& path) const {
    // Sends SIGUSR1 to the mount's source process alone, not its group; an unknown path does
    // nothing.
    const auto source = sources_.find(path);
    if (source != sources_.end()) {
        ::kill(source->second, SIGUSR1);
    }
}

bool Icecast::WaitLive(const QString& path) const {
    const std::string status =
        QStringLiteral("http://127.0.0.1:%1/status-json.xsl").arg(port_).toStdString();
    // For port 8000 and "/v.ogg" this is ":8000/v.ogg"", the closing quote making sure "/a" is not
    // found inside "/a.aac".
    const std::string listenUrl = QStringLiteral(":%1%2\"").arg(port_).arg(path).toStdString();
    const auto source = sources_.find(path);
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < kLiveTimeoutMs) {
        if (Get(status).find(listenUrl) != std::string::npos) {
            return true;
        }
        // kill with signal 0 only checks that the source still exists, so a source that died ends
        // the wait early.
        if (source != sources_.end() && ::kill(source->second, 0) != 0) {
            return false;
        }
        QThread::msleep(50);
    }
    return false;
}

bool Icecast::SetTitle(const QString& path, const QByteArray& title) const {
    const auto charset = charsets_.find(path);
    // The mount and title are percent-encoded; the title arrives as bytes so it may be in the
    // mount's own charset, and UTF-8 is named for a path with no stored charset.
    const QString url =
        QStringLiteral(
            "http://127.0.0.1:%1/admin/metadata?mode=updinfo&mount=%2&song=%3&charset=%4")
            .arg(port_)
            .arg(QString::fromLatin1(QUrl::toPercentEncoding(path)),
                 QString::fromLatin1(title.toPercentEncoding()),
                 charset != charsets_.end() ? charset->second : QStringLiteral("UTF-8"));
    const std::string reply = Get(url.toStdString(), "admin:" + adminPassword_.toStdString());
    // Success is read from the admin reply's <return>1</return> element.
    return reply.find("<return>1</return>") != std::string::npos;
}

// The entry is erased too, so the destructor, NextLink and WaitLive no longer find the ended
// source.
void Icecast::StopSource(const QString& path) {
    const auto source = sources_.find(path);
    if (source != sources_.end()) {
        EndGroup(source->second);
        sources_.erase(source);
    }
}
