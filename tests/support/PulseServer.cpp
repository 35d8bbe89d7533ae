/*
 * Runs a private pulseaudio for a test and queries it through its client tools. The constructor
 * starts the server in a fresh temporary folder, points PULSE_SERVER of this process at its
 * socket, then polls pactl until the server answers; only then is running_ set. Every query
 * (WaitAnswering, SinkInputs, Record) runs a child process given Environment(), so the child
 * reaches this server whatever the parent's environment holds. The destructor ends the server and
 * puts PULSE_SERVER back as it was.
 */
#include "support/PulseServer.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QThread>

#include <algorithm>
#include <cstring>

namespace {

// Bounds both the wait for the server process to start and the whole polling for its first answer.
constexpr int kStartTimeoutMs = 20000;

// A server left behind by a test program that died would hold its folder for ever.
void EndWithParent() {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
}

// Strips the trailing percent sign: "50%" becomes "50" and so 50.
int Percent(const QJsonValue& channel) {
    // "value_percent": "50%"
    return channel.toObject().value(QStringLiteral("value_percent")).toString().chopped(1).toInt();
}

}  // namespace

PulseServer::PulseServer() : dir_(std::make_unique<QTemporaryDir>()) {
    if (!dir_->isValid()) {
        error_ = QStringLiteral("no temporary folder");
        return;
    }
    // Clients check that the runtime folder is private before they use it.
    ::chmod(QFile::encodeName(dir_->path()).constData(), 0700);

    // The server's runtime folder and HOME both become the temporary folder, so its socket appears
    // at <folder>/pulse/native, the path Address() names.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_->path());
    // The server keeps its cookie and state under HOME: the test's folder, not the user's.
    environment.insert(QStringLiteral("HOME"), dir_->path());
    environment.remove(QStringLiteral("PULSE_SERVER"));
    environment.remove(QStringLiteral("DISPLAY"));
    server_.setProcessEnvironment(environment);
    server_.setWorkingDirectory(dir_->path());
    server_.setProcessChannelMode(QProcess::MergedChannels);
    server_.setStandardOutputFile(dir_->filePath(QStringLiteral("pulseaudio.log")));
    // The modifier runs in the child between fork and exec, so the parent-death signal is set on
    // pulseaudio itself.
    server_.setChildProcessModifier(&EndWithParent);
    server_.start(QStringLiteral("pulseaudio"),
                  {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                   QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--use-pid-file=no"),
                   QStringLiteral("-L"), QStringLiteral("module-null-sink"), QStringLiteral("-L"),
                   QStringLiteral("module-native-protocol-unix auth-anonymous=1")});
    if (!server_.waitForStarted(kStartTimeoutMs)) {
        error_ = QStringLiteral("cannot start pulseaudio (install pulseaudio): ") +
                 server_.errorString();
        return;
    }
    // The old value is saved before it is overwritten so that the destructor can restore it, or
    // unset the variable when there was none.
    hadPulseServer_ = qEnvironmentVariableIsSet("PULSE_SERVER");
    oldPulseServer_ = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", Address().toLocal8Bit());
    running_ = WaitAnswering();
}

PulseServer::~PulseServer() {
    // Asks the server to end, and kills it only when it has not ended within five seconds.
    if (server_.state() != QProcess::NotRunning) {
        server_.terminate();
        if (!server_.waitForFinished(5000)) {
            server_.kill();
            server_.waitForFinished(5000);
        }
    }
    if (hadPulseServer_) {
        qputenv("PULSE_SERVER", oldPulseServer_);
    } else {
        qunsetenv("PULSE_SERVER");
    }
}

QString PulseServer::Address() const {
    return QStringLiteral("unix:") + dir_->path() + QStringLiteral("/pulse/native");
}

QString PulseServer::RuntimeDir() const {
    return dir_->path();
}

QStringList PulseServer::Environment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_->path());
    environment.insert(QStringLiteral("PULSE_SERVER"), Address());
    return environment.toStringList();
}

bool PulseServer::WaitAnswering() {
    QElapsedTimer timer;
    timer.start();
    // Asks pactl every 50 ms, each try bounded to 2 s, until its output holds "Server Name"; a
    // failed run gives an empty array and so simply retries. Stops early once the server process
    // has exited.
    while (timer.elapsed() < kStartTimeoutMs) {
        if (server_.state() == QProcess::NotRunning) {
            break;
        }
        if (RunClient(QStringLiteral("pactl"), {QStringLiteral("info")}, 2000)
                .contains("Server Name")) {
            return true;
        }
        QThread::msleep(50);
    }
    // The error carries the last 2000 bytes of the server log, where the merged output channel
    // writes.
    QFile log(dir_->filePath(QStringLiteral("pulseaudio.log")));
    log.open(QIODevice::ReadOnly);
    error_ = QStringLiteral("pulseaudio did not answer: ") +
             QString::fromUtf8(log.readAll().right(2000));
    return false;
}

QByteArray PulseServer::RunClient(const QString& program, const QStringList& args,
                                  int timeoutMs) const {
    QProcess client;
    client.setEnvironment(Environment());
    client.start(program, args);
    // Each failure reads as an empty array: no start, a run past timeoutMs (then killed), a crash
    // or a non-zero exit code.
    if (!client.waitForStarted(timeoutMs)) {
        return {};
    }
    if (!client.waitForFinished(timeoutMs)) {
        client.kill();
        client.waitForFinished(2000);
        return {};
    }
    if (client.exitStatus() != QProcess::NormalExit || client.exitCode() != 0) {
        return {};
    }
    return client.readAllStandardOutput();
}

std::vector<PulseServer::SinkInput> PulseServer::SinkInputs() const {
    std::vector<SinkInput> inputs;
    const QByteArray json = RunClient(
        QStringLiteral("pactl"),
        {QStringLiteral("--format=json"), QStringLiteral("list"), QStringLiteral("sink-inputs")});
    // Empty or unparsable output gives a document whose array is empty, so the result is empty
    // too.
    const QJsonDocument document = QJsonDocument::fromJson(json);
    for (const QJsonValue& value : document.array()) {
        const QJsonObject object = value.toObject();
        SinkInput input;
        input.index = object.value(QStringLiteral("index")).toInt(-1);
        input.corked = object.value(QStringLiteral("corked")).toBool();
        input.muted = object.value(QStringLiteral("mute")).toBool();
        const QJsonObject properties = object.value(QStringLiteral("properties")).toObject();
        input.applicationName = properties.value(QStringLiteral("application.name")).toString();
        input.mediaName = properties.value(QStringLiteral("media.name")).toString();
        const QJsonObject volume = object.value(QStringLiteral("volume")).toObject();
        // QJsonObject iterates its keys in sorted order, so volumePercent follows the sorted
        // channel names.
        for (auto it = volume.begin(); it != volume.end(); ++it) {
            input.volumePercent.push_back(Percent(it.value()));
        }
        inputs.push_back(std::move(input));
    }
    return inputs;
}

std::vector<qint16> PulseServer::Record(int ms, int rate) const {
    // parec runs until it is ended: read until ms worth of samples came, then end it.
    QProcess recorder;
    recorder.setEnvironment(Environment());
    recorder.start(QStringLiteral("parec"),
                   {QStringLiteral("-d"), QStringLiteral("null.monitor"), QStringLiteral("--raw"),
                    QStringLiteral("--format=s16le"), QStringLiteral("--channels=1"),
                    QStringLiteral("--rate=") + QString::number(rate)});
    if (!recorder.waitForStarted(5000)) {
        return {};
    }
    QElapsedTimer timer;
    timer.start();
    QByteArray bytes;
    // Mono signed 16-bit is two bytes per sample: 500 ms at 44100 Hz wants 44100 * 2 * 500 / 1000
    // = 44100 bytes.
    const qsizetype wanted = static_cast<qsizetype>(rate) * 2 * ms / 1000;
    // Allows 5 s beyond ms for a slow start, then keeps whatever came.
    while (bytes.size() < wanted && timer.elapsed() < ms + 5000) {
        recorder.waitForReadyRead(100);
        bytes += recorder.readAllStandardOutput();
    }
    recorder.terminate();
    if (!recorder.waitForFinished(2000)) {
        recorder.kill();
        recorder.waitForFinished(2000);
    }
    // Bytes past the wanted count and an odd last byte are dropped: 301 bytes read give 150
    // samples.
    std::vector<qint16> samples(static_cast<std::size_t>(std::min(bytes.size(), wanted) / 2));
    std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(qint16));
    return samples;
}
