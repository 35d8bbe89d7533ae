// The fault matrix: what a listener meets from a faulty station, on each engine, through the main
// window. Each row starts a station on the local fault-injecting server (or an address that fails
// before any server), waits for the moment the fault shows, and checks the outcome the window
// reports, that the engine answers meanwhile (a volume change and a stop return at once, whatever
// the stream does), and that the program's threads and open files are back to their level once
// the windows are gone. The matrix is printed as a table at the end of the run.
#include <gtest/gtest.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSystemTrayIcon>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <thread>

#include "app/PlayIndicators.h"
#include "playback/RadioWork.h"
#include "support/QtPrinters.h"
#include "support/ToneStationTest.h"

using namespace Qt::StringLiterals;

namespace {

// Routes of the faulty stations. Each that sends audio sends eight seconds of the tone at once
// and then holds the connection (/cut.mp3 closes it), announcing a live stream (no length):
//   /stall.mp3         the tone, then nothing
//   /cut.mp3           the tone, then the end of the connection
//   /headers-stall     the answer's headers, then nothing
//   /metaint1.mp3      the tone with an ICY metadata block after every byte, when asked for
//   /bigmeta.mp3       the tone with metadata blocks of the largest size (4080 bytes), when asked
//   /bigheader.mp3     the tone after a 10 MB icy-name header line
//   /self.m3u          a playlist whose only entry is itself
constexpr char kPlugin[] = R"(
import os
from http_server import route

def _head(req):
    with open(os.path.join(req.server.root, "tone.mp3"), "rb") as f:
        return f.read(128 * 1024)

def _hold(req):
    req.server.stopping.wait(120)

def _icy(req, headers, audio, metaint, block):
    if req.headers.get("Icy-MetaData") != "1":
        req.send_headers_only(200, headers)
        req.wfile.write(audio)
    else:
        headers["icy-metaint"] = str(metaint)
        req.send_headers_only(200, headers)
        out = bytearray()
        for i in range(0, len(audio), metaint):
            out += audio[i:i + metaint] + block
        req.wfile.write(bytes(out))
    req.wfile.flush()
    _hold(req)

@route("/stall.mp3")
def stall(req, query):
    req.send_headers_only(200, {"Content-Type": "audio/mpeg", "icy-name": "stall"})
    req.wfile.write(_head(req))
    req.wfile.flush()
    _hold(req)

@route("/cut.mp3")
def cut(req, query):
    req.send_headers_only(200, {"Content-Type": "audio/mpeg", "icy-name": "cut"})
    req.wfile.write(_head(req))

@route("/headers-stall")
def headers_stall(req, query):
    req.send_headers_only(200, {"Content-Type": "audio/mpeg", "icy-name": "silent"})
    req.wfile.flush()
    _hold(req)

@route("/metaint1.mp3")
def metaint1(req, query):
    _icy(req, {"Content-Type": "audio/mpeg"}, _head(req)[:64 * 1024], 1, b"\0")

@route("/bigmeta.mp3")
def bigmeta(req, query):
    title = b"StreamTitle='" + b"T" * 4000 + b"';"
    block = bytes([255]) + title.ljust(255 * 16, b"\0")
    _icy(req, {"Content-Type": "audio/mpeg"}, _head(req), 8192, block)

@route("/bigheader.mp3")
def bigheader(req, query):
    req.send_headers_only(200, {"Content-Type": "audio/mpeg", "icy-name": "N" * (10 << 20)})
    req.wfile.write(_head(req))
    req.wfile.flush()
    _hold(req)

@route("/self.m3u")
def self_playlist(req, query):
    req.send_body("#EXTM3U\n#EXTINF:-1,Self\nhttp://%s/self.m3u\n" % req.headers["Host"],
                  "audio/x-mpegurl")
)";

// What the window shows when the fault has shown.
enum class TOutcome {
    Failed,      // the station failed: stopped state, taken out of the list for this run
    Pending,     // still connecting or waiting when stopped
    Plays,       // it plays
    Stalled,     // it played, then the data stopped: buffering
    Reconnects,  // it played, then the stream ended: tried again
};

const char* OutcomeText(TOutcome outcome) {
    switch (outcome) {
        case TOutcome::Failed:
            return "error reported";
        case TOutcome::Pending:
            return "still connecting";
        case TOutcome::Plays:
            return "plays";
        case TOutcome::Stalled:
            return "plays, then buffers";
        case TOutcome::Reconnects:
            return "plays, then reconnects";
    }
    return "";
}

// Where a row's station points.
enum class TTarget {
    Server,     // path on the fault server
    Refused,    // a local port where nothing listens
    Tls,        // https:// to the fault server's plain port, path appended
    Address,    // path is the whole address
    LocalFile,  // a bare path to a playable MP3 file on this machine
    Fifo,       // file:// to a FIFO that nobody writes to
};

struct FaultCase {
    const char* name;
    TTarget target;
    const char* path;
    TOutcome control;   // engine 0
    TOutcome pipeline;  // engine 1
};

// A 10 MB header line is cut by both engines, and the station plays.
const FaultCase kFaults[] = {
    {"refused", TTarget::Refused, "/live", TOutcome::Failed, TOutcome::Failed},
    {"neverAnswers", TTarget::Server, "/fault/hang", TOutcome::Pending, TOutcome::Pending},
    {"headersThenStall", TTarget::Server, "/headers-stall", TOutcome::Pending, TOutcome::Pending},
    {"drips", TTarget::Server, "/fault/drip?bytes=100000", TOutcome::Pending, TOutcome::Pending},
    {"stallsAfterData", TTarget::Server, "/stall.mp3", TOutcome::Stalled, TOutcome::Stalled},
    {"cutAfterData", TTarget::Server, "/cut.mp3", TOutcome::Reconnects, TOutcome::Reconnects},
    {"garbage", TTarget::Server, "/fault/garbage?bytes=65536", TOutcome::Failed, TOutcome::Failed},
    {"htmlPage", TTarget::Server, "/fault/html", TOutcome::Failed, TOutcome::Failed},
    {"redirectLoop", TTarget::Server, "/fault/redirect-loop", TOutcome::Failed, TOutcome::Failed},
    {"metaint1", TTarget::Server, "/metaint1.mp3", TOutcome::Plays, TOutcome::Plays},
    {"hugeMetadata", TTarget::Server, "/bigmeta.mp3", TOutcome::Plays, TOutcome::Plays},
    {"hugeHeader", TTarget::Server, "/bigheader.mp3", TOutcome::Plays, TOutcome::Plays},
    {"selfPlaylist", TTarget::Server, "/self.m3u", TOutcome::Failed, TOutcome::Failed},
    {"unresolvableHost", TTarget::Address, "http://volnar-fault.invalid/live", TOutcome::Failed,
     TOutcome::Failed},
    {"tlsToPlainPort", TTarget::Tls, "/stall.mp3", TOutcome::Failed, TOutcome::Failed},
    {"notFound", TTarget::Server, "/fault/404", TOutcome::Failed, TOutcome::Failed},
    {"localFile", TTarget::LocalFile, "", TOutcome::Failed, TOutcome::Failed},
    {"fifo", TTarget::Fifo, "", TOutcome::Failed, TOutcome::Failed},
};

// A stop or a volume change that takes this long waited on the network: half the engines' 10 s
// data time-out, which a stop used to sit out.
constexpr qint64 kHangMs = 5000;
// Threads a finished row may leave in the thread pools of GLib (idle workers wait 15 s before
// they end) and Qt (30 s); a leaked reader or transfer per row exceeds it within a few rows.
constexpr int kPoolThreads = 4;
// Descriptors the libraries may keep between rows (GLib's wake-up pipes of a pooled thread).
constexpr int kSpareFds = 4;

int CountEntries(const char* folder) {
    std::error_code error;
    int count = 0;
    for (auto it = std::filesystem::directory_iterator(folder, error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        ++count;
    }
    return count;
}

// The names of the process's threads, for the message of a row that leaves some behind.
std::string ThreadNames() {
    std::map<std::string, int> names;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        ++names[name];
    }
    std::string text;
    for (const auto& [name, count] : names) {
        text += name + " x" + std::to_string(count) + ", ";
    }
    return text;
}

struct TLevel {
    int threads = 0;
    int fds = 0;
};

TLevel CurrentLevel() {
    return {CountEntries("/proc/self/task"), CountEntries("/proc/self/fd")};
}

// Watches a FIFO from its own thread: opening it for writing without blocking succeeds only while
// a reader has it open. It lets such a reader go (it opens the FIFO and closes it) so that an
// engine that opened it shows a failure instead of hanging the test.
class TFifoWatcher {
public:
    explicit TFifoWatcher(const QString& path) : path_(QFile::encodeName(path)) {
        thread_ = std::thread([this] {
            while (!stop_.load()) {
                const int fd = ::open(path_.constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    opened_.store(true);
                    ::close(fd);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }
    ~TFifoWatcher() {
        stop_.store(true);
        thread_.join();
    }
    bool Opened() const { return opened_.load(); }

private:
    QByteArray path_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> opened_{false};
    std::thread thread_;
};

bool ShowsIcon(const QIcon& icon, TPlayIcon kind) {
    return icon.cacheKey() == PlayIndicatorIcon(kind).cacheKey();
}

class StreamFaultTest : public TToneStationTest<std::tuple<TEngineCase, FaultCase>> {
protected:
    static void SetUpTestSuite() { StartToneServer(10, kPlugin); }
    static void TearDownTestSuite() {
        PrintMatrix();
        TToneStationTest::TearDownTestSuite();
    }

    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_TRUE(tone_->IsRunning());
        WarmUp();
        level_ = levels_[EngineRow().name];
        StartWindows(EngineRow().arguments, "AutoDeleteTime=60\r\n");
        LoadStations({{u"Сбойная"_s, Address()}});
    }

    const TEngineCase& EngineRow() const { return std::get<0>(GetParam()); }
    const FaultCase& Fault() const { return std::get<1>(GetParam()); }
    TOutcome Expected() const {
        return EngineRow().arguments.isEmpty() ? Fault().control : Fault().pipeline;
    }

    QString Address() {
        const QString path = QString::fromUtf8(Fault().path);
        switch (Fault().target) {
            case TTarget::Server:
                return server_->Url(path);
            case TTarget::Refused:
                return u"http://127.0.0.1:"_s + QString::number(UnusedLocalPort()) + path;
            case TTarget::Tls:
                return u"https://127.0.0.1:"_s + QString::number(server_->Port()) + path;
            case TTarget::Address:
                return path;
            case TTarget::LocalFile:
                return server_->Root() + u"/tone.mp3"_s;
            case TTarget::Fifo:
                fifo_ = TestHome() + u"station.fifo"_s;
                ::unlink(QFile::encodeName(fifo_).constData());
                EXPECT_EQ(::mkfifo(QFile::encodeName(fifo_).constData(), 0600), 0);
                return u"file://"_s + fifo_;
        }
        return {};
    }

    // Before the first row of an engine, a station that plays starts what the libraries keep for
    // the rest of the run (the clock thread, the pools); the level after it is the one every row
    // of that engine returns to, so that a thread or a descriptor left by each row adds up.
    void WarmUp() {
        if (levels_.contains(EngineRow().name)) {
            return;
        }
        StartWindows(EngineRow().arguments);
        LoadStations({{u"Тон"_s, server_->Url(u"/tone.mp3"_s)}});
        DoubleClick(0);
        EXPECT_TRUE(SpinUntil([&] { return State() == TPlayerState::Playing; }))
            << PlayerStateName(State());
        StopPlayback();
        DestroyWindows();
        levels_[EngineRow().name] = CurrentLevel();
    }

    void CheckOutcome(TOutcome outcome) {
        switch (outcome) {
            case TOutcome::Failed:
                ASSERT_TRUE(SpinUntil([&] { return State() == TPlayerState::Failed; }))
                    << PlayerStateName(State());
                EXPECT_EQ(Form().Panel1->text(), u"Остановлено"_s);
                EXPECT_EQ(Form().N6->text(), u"Воспроизвести"_s);
                EXPECT_EQ(Form().JvTrayIcon1->toolTip(), u"Volnar"_s);
                EXPECT_TRUE(ShowsIcon(Form().JvTrayIcon1->icon(), TPlayIcon::Idle));
                EXPECT_EQ(Form().sListView1->ItemCount(), 6) << "out of the list for this run";
                EXPECT_TRUE(Form().TimerAutoDelete->Enabled()) << "the connect timeout stays armed";
                break;
            case TOutcome::Pending:
                SpinFor(1500);
                EXPECT_TRUE(State() == TPlayerState::Connecting || State() == TPlayerState::Waiting)
                    << PlayerStateName(State());
                EXPECT_TRUE(Form().TimerAutoDelete->Enabled()) << "no answer yet";
                break;
            case TOutcome::Plays:
                ASSERT_TRUE(SpinUntil([&] {
                    return State() == TPlayerState::Playing || State() == TPlayerState::Failed;
                }));
                ASSERT_EQ(State(), TPlayerState::Playing) << Engine().ErrorText().toStdString();
                EXPECT_TRUE(Form().Panel1->text().startsWith(u"Сбойная ::"_s))
                    << Form().Panel1->text().toStdString();
                break;
            case TOutcome::Stalled:
                ASSERT_TRUE(SpinUntil([&] { return State() == TPlayerState::Playing; }));
                ASSERT_TRUE(SpinUntil([&] { return State() == TPlayerState::Buffering; }, 30000))
                    << PlayerStateName(State());
                break;
            case TOutcome::Reconnects:
                ASSERT_TRUE(SpinUntil([&] { return State() == TPlayerState::Playing; }));
                ASSERT_TRUE(SpinUntil([&] { return Form().Player().Reconnecting(); }, 30000))
                    << PlayerStateName(State());
                EXPECT_EQ(Form().Panel1->text(), u"Переподключение..."_s);
                break;
        }
    }

    static void PrintMatrix() {
        std::cout << "\n| Fault | engine 0 (GStreamer) | engine 1 (-dx) |\n|---|---|---|\n";
        for (const FaultCase& fault : kFaults) {
            std::cout << "| " << fault.name;
            for (const TEngineCase& engine : kEngineCases) {
                const auto cell = matrix_.find({fault.name, engine.name});
                std::cout << " | " << (cell == matrix_.end() ? "not run" : cell->second);
            }
            std::cout << " |\n";
        }
        std::cout << std::flush;
    }

    TLevel level_;
    QString fifo_;
    static inline std::map<std::string, TLevel> levels_;  // by engine
    static inline std::map<std::pair<std::string, std::string>, std::string> matrix_;
};

TEST_P(StreamFaultTest, TheWindowStaysLiveSaysWhatHappenedAndLeavesNothing) {
    std::unique_ptr<TFifoWatcher> fifo;
    if (!fifo_.isEmpty()) {
        fifo = std::make_unique<TFifoWatcher>(fifo_);
    }
    std::string& cell = matrix_[{Fault().name, EngineRow().name}];
    cell = "FAILED";
    TModalWatcher watcher;
    DoubleClick(0);
    CheckOutcome(Expected());
    if (HasFatalFailure()) {
        cell += std::string(": ") + PlayerStateName(State());
        return;
    }

    const QString error = Expected() == TOutcome::Failed ? Engine().ErrorText() : QString();

    // The engine answers while the fault goes on: a volume change and the stop return at once,
    // and a timer of the window runs meanwhile.
    bool timerRan = false;
    QTimer::singleShot(0, &Form(), [&timerRan] { timerRan = true; });
    QElapsedTimer answer;
    answer.start();
    const int volume = EngineRow().arguments.isEmpty() ? 37 : -500;
    Engine().SetVolume(volume);
    const qint64 volumeMs = answer.restart();
    EXPECT_EQ(Engine().Volume(), volume);
    StopPlayback();
    const qint64 stopMs = answer.elapsed();
    EXPECT_LT(volumeMs, kHangMs);
    EXPECT_LT(stopMs, kHangMs);
    EXPECT_TRUE(SpinUntil([&] { return timerRan; }));
    EXPECT_EQ(State(), TPlayerState::Idle);
    EXPECT_FALSE(Form().Player().Reconnecting());
    EXPECT_EQ(Form().N6->text(), u"Воспроизвести"_s);
    EXPECT_TRUE(ShowsIcon(QApplication::windowIcon(), TPlayIcon::Idle));
    EXPECT_TRUE(watcher.Seen().empty()) << watcher.Texts().join(u" | "_s).toStdString();
    if (fifo) {
        EXPECT_FALSE(fifo->Opened()) << "the FIFO was opened";
    }

    DestroyWindows();
    TLevel after = CurrentLevel();
    const bool back = SpinUntil(
        [&] {
            after = CurrentLevel();
            return after.threads <= level_.threads + kPoolThreads &&
                   after.fds <= level_.fds + kSpareFds;
        },
        60000);
    EXPECT_TRUE(back) << "threads " << level_.threads << " -> " << after.threads << ", fds "
                      << level_.fds << " -> " << after.fds << "; threads now: " << ThreadNames();

    cell = std::string(OutcomeText(Expected())) +
           (error.isEmpty() ? std::string()
                            : " (" + error.left(50).replace(u'|', u'/').toStdString() + ")") +
           "; stop " + std::to_string(stopMs) + " ms; " +
           (back ? "threads " + std::to_string(after.threads - level_.threads) + ", fds " +
                       std::to_string(after.fds - level_.fds)
                 : std::string("threads/fds NOT back"));
    if (HasFailure()) {
        cell = "FAILED: " + cell;
    }
}

// A station whose playlist starts with a refused and a hanging entry: the entries share the
// connect timeout, so the working third one plays before the station would be given up.
class PlaylistFailoverTest : public TToneStationTest<TEngineCase> {
protected:
    static constexpr int kConnectTimeoutSeconds = 8;

    static void SetUpTestSuite() { StartToneServer(10, kPlugin); }
};

TEST_P(PlaylistFailoverTest, DeadAndHangingFirstEntriesLeaveTimeForTheLiveOne) {
    ASSERT_TRUE(tone_->IsRunning());
    HttpServer& server = *server_;
    const QString refused =
        u"http://127.0.0.1:"_s + QString::number(UnusedLocalPort()) + u"/refused.mp3"_s;
    ASSERT_TRUE(server.AddFile(u"failover.m3u"_s,
                               (u"#EXTM3U\n"_s + refused + u"\n"_s + server.Url(u"/fault/hang"_s) +
                                u"\n"_s + server.Url(u"/stall.mp3"_s) + u"\n"_s)
                                   .toUtf8()));
    StartWindows(GetParam().arguments,
                 "AutoDeleteTime=" + QByteArray::number(kConnectTimeoutSeconds) + "\r\n");
    LoadStations({{u"Запасная"_s, server.Url(u"/failover.m3u"_s)}});

    TModalWatcher watcher;  // closes the notice of a station given up
    DoubleClick(0);
    ASSERT_TRUE(SpinUntil([&] {
        return State() == TPlayerState::Playing || State() == TPlayerState::Failed ||
               Form().sListView1->ItemCount() != 1 + 6;
    })) << PlayerStateName(State());
    EXPECT_EQ(State(), TPlayerState::Playing) << Engine().ErrorText().toStdString();
    EXPECT_EQ(Form().sListView1->ItemCount(), 1 + 6) << "the station was given up";
    EXPECT_TRUE(watcher.Seen().empty()) << watcher.Texts().join(u" | "_s).toStdString();
    StopPlayback();
}

INSTANTIATE_TEST_SUITE_P(Engines, PlaylistFailoverTest, ::testing::ValuesIn(kEngineCases),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Faults, StreamFaultTest,
                         ::testing::Combine(::testing::ValuesIn(kEngineCases),
                                            ::testing::ValuesIn(kFaults)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

}  // namespace
