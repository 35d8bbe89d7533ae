// A real PulseAudio sound server for tests, as a listener's desktop has one: started with a null
// sink and the anonymous native protocol in a private 0700 runtime folder, and pointed at through
// PULSE_SERVER in this process's environment, so that GStreamer's autoaudiosink (pulsesink) and
// SDL in this process reach it and nothing else. pactl and parec read what the server holds and
// what a listener would hear. The server ends with this object.
//
//   pulseaudio -n --daemonize=no --exit-idle-time=-1 -L module-null-sink
//              -L "module-native-protocol-unix auth-anonymous=1"
//
// Needs pulseaudio and pulseaudio-utils (scripts/install-deps.sh). PulseAudio refuses nothing as
// root here: it warns and runs as a per-user server of root, which is what a test wants.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <vector>

class PulseServer {
public:
    // One playback stream as the server reports it (pactl list sink-inputs).
    struct SinkInput {
        int index = -1;
        QString applicationName;         // application.name
        QString mediaName;               // media.name
        std::vector<int> volumePercent;  // per channel, the server's (cubic) percent scale
        bool corked = false;
        bool muted = false;
    };

    // Starts the server and waits until it answers; sets PULSE_SERVER for this process (and
    // restores the old value in the destructor). Check IsRunning() before use.
    PulseServer();
    ~PulseServer();
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    bool IsRunning() const { return running_; }
    // Why the server is not running, with the end of its log.
    const QString& Error() const { return error_; }

    // "unix:<runtime folder>/pulse/native"
    QString Address() const;
    // The private runtime folder (XDG_RUNTIME_DIR of the server).
    QString RuntimeDir() const;
    // The environment a child process needs to reach this server (XDG_RUNTIME_DIR, PULSE_SERVER
    // set on top of this process's).
    QStringList Environment() const;

    // The playback streams the server has now; empty when pactl fails.
    std::vector<SinkInput> SinkInputs() const;

    // Records what the null sink plays for ms milliseconds (parec from null.monitor) as signed
    // 16-bit mono samples at rate Hz; empty when parec fails.
    std::vector<qint16> Record(int ms, int rate = 44100) const;

    // Runs a PulseAudio client tool (pactl, parec, ...) against this server; its standard output,
    // or an empty array when it fails or runs longer than timeoutMs.
    QByteArray RunClient(const QString& program, const QStringList& args,
                         int timeoutMs = 10000) const;

private:
    bool WaitAnswering();

    std::unique_ptr<QTemporaryDir> dir_;
    QProcess server_;
    QByteArray oldPulseServer_;
    bool hadPulseServer_ = false;
    bool running_ = false;
    QString error_;
};
