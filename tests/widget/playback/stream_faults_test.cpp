// What a listener meets from a faulty station, on both engines, through the main window: each row
// starts a station on the local fault-injecting server, waits for the moment the fault shows,
// and then checks that a stop returns long before the engines' data time-outs (10 s: the window
// never freezes), what the status line and the play indicators say, and the outcome.
#include <gtest/gtest.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QSystemTrayIcon>

#include "app/MainForm.h"
#include "app/PlayIndicators.h"
#include "catalogue/StationListView.h"
#include "catalogue/StationWork.h"
#include "playback/Player.h"
#include "playback/PlayerState.h"
#include "playback/RadioWork.h"
#include "support/HttpServer.h"
#include "support/QtPrinters.h"
#include "support/ShellFixture.h"
#include "support/ToneServer.h"

using namespace Qt::StringLiterals;

namespace {

// /stall.mp3 sends eight seconds of the tone at once and then nothing, holding the connection;
// /cut.mp3 sends the same and closes. Both announce a live stream (no length).
constexpr char kPlugin[] = R"(
import os
from http_server import route

def _head(req):
    with open(os.path.join(req.server.root, "tone.mp3"), "rb") as f:
        return f.read(128 * 1024)

@route("/stall.mp3")
def stall(req, query):
    req.send_headers_only(200, {"Content-Type": "audio/mpeg", "icy-name": "stall"})
    req.wfile.write(_head(req))
    req.wfile.flush()
    req.server.stopping.wait(120)

@route("/cut.mp3")
def cut(req, query):
    req.send_headers_only(200, {"Content-Type": "audio/mpeg", "icy-name": "cut"})
    req.wfile.write(_head(req))
)";

// What the window shows when the fault has shown.
enum class TOutcome {
    Failed,      // the station failed: stopped state, taken out of the list for this run
    Pending,     // still connecting or waiting when stopped
    Stalled,     // it played, then the data stopped: buffering
    Reconnects,  // it played, then the stream ended: tried again
};

struct FaultCase {
    const char* name;
    const char* path;  // on the server; empty for a port where nothing listens
    TOutcome outcome;
};

const FaultCase kFaults[] = {
    {"refused", "", TOutcome::Failed},
    {"notFound", "/fault/404", TOutcome::Failed},
    {"htmlPage", "/fault/html", TOutcome::Failed},
    {"garbage", "/fault/garbage?bytes=65536", TOutcome::Failed},
    {"neverAnswers", "/fault/hang", TOutcome::Pending},
    {"drips", "/fault/drip?bytes=100000", TOutcome::Pending},
    {"stallsAfterData", "/stall.mp3", TOutcome::Stalled},
    {"cutAfterData", "/cut.mp3", TOutcome::Reconnects},
};

struct EngineCase {
    const char* name;
    QStringList arguments;
};

const EngineCase kEngines[] = {{"control", {}}, {"pipeline", {u"-dx"_s}}};

class StreamFaultTest : public ShellTest,
                        public ::testing::WithParamInterface<std::tuple<EngineCase, FaultCase>> {
protected:
    static void SetUpTestSuite() {
        ShellApplication();
        tone_ = std::make_unique<ToneServer>(10, kPlugin);
        server_ = tone_->Server();
    }
    static void TearDownTestSuite() {
        server_ = nullptr;
        tone_.reset();
    }

    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_TRUE(tone_->IsRunning());
        WriteHomeFile(u"settings.ini"_s,
                      "[Main]\r\nDownloadStations=0\r\nShowBalloons=0\r\nCheckUpdates=0\r\n"
                      "AutoDeleteTime=60\r\n");
        CreateWindows(std::get<0>(GetParam()).arguments);
        ShowMainWindow();
        const FaultCase& fault = std::get<1>(GetParam());
        const QString address =
            *fault.path == '\0'
                ? u"http://127.0.0.1:"_s + QString::number(UnusedLocalPort()) + u"/live"_s
                : server_->Url(QString::fromUtf8(fault.path));
        WriteHomeFile(u"Stations.dat"_s, (u"Сбойная="_s + address + u"¦0¦0¦\r\n"_s).toUtf8());
        Form().Catalogue->LoadStationList(TestHome() + u"Stations.dat"_s, true);
        ASSERT_EQ(Form().sListView1->ItemCount(), 1 + 6);
    }

    TForm1& Form() { return *windows_->Form1; }
    TPlayerState State() { return Form().Player().Engine().State(); }

    static std::unique_ptr<ToneServer> tone_;
    static HttpServer* server_;
};

std::unique_ptr<ToneServer> StreamFaultTest::tone_;
HttpServer* StreamFaultTest::server_ = nullptr;

bool ShowsIcon(const QIcon& icon, TPlayIcon kind) {
    return icon.cacheKey() == PlayIndicatorIcon(kind).cacheKey();
}

TEST_P(StreamFaultTest, TheWindowStaysLiveAndSaysWhatHappened) {
    const TOutcome outcome = std::get<1>(GetParam()).outcome;
    TModalWatcher watcher;
    Form().sListView1->SetSelected(0);
    Form().sListView1DblClick(Form().sListView1);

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

    // A stop from the window returns at once whatever the stream does: the bound is a tenth of
    // the engines' 10 s data time-out that a stop used to sit out.
    QElapsedTimer stop;
    stop.start();
    StopPlayback();
    EXPECT_LT(stop.elapsed(), 1000);
    EXPECT_EQ(State(), TPlayerState::Idle);
    EXPECT_FALSE(Form().Player().Reconnecting());
    EXPECT_EQ(Form().N6->text(), u"Воспроизвести"_s);
    EXPECT_TRUE(ShowsIcon(QApplication::windowIcon(), TPlayIcon::Idle));
    EXPECT_TRUE(watcher.Seen().empty()) << watcher.Texts().join(u" | "_s).toStdString();
}

// A station whose playlist starts with a refused and a hanging entry: the entries share the
// connect timeout, so the working third one plays before the station would be given up.
class PlaylistFailoverTest : public ShellTest, public ::testing::WithParamInterface<EngineCase> {
protected:
    static constexpr int kConnectTimeoutSeconds = 8;

    static void SetUpTestSuite() {
        ShellApplication();
        tone_ = std::make_unique<ToneServer>(10, kPlugin);
    }
    static void TearDownTestSuite() { tone_.reset(); }

    TForm1& Form() { return *windows_->Form1; }
    TPlayerState State() { return Form().Player().Engine().State(); }

    static std::unique_ptr<ToneServer> tone_;
};

std::unique_ptr<ToneServer> PlaylistFailoverTest::tone_;

TEST_P(PlaylistFailoverTest, DeadAndHangingFirstEntriesLeaveTimeForTheLiveOne) {
    ASSERT_TRUE(tone_->IsRunning());
    HttpServer& server = *tone_->Server();
    const QString refused =
        u"http://127.0.0.1:"_s + QString::number(UnusedLocalPort()) + u"/refused.mp3"_s;
    ASSERT_TRUE(server.AddFile(u"failover.m3u"_s,
                               (u"#EXTM3U\n"_s + refused + u"\n"_s + server.Url(u"/fault/hang"_s) +
                                u"\n"_s + server.Url(u"/stall.mp3"_s) + u"\n"_s)
                                   .toUtf8()));
    WriteHomeFile(u"settings.ini"_s,
                  "[Main]\r\nDownloadStations=0\r\nShowBalloons=0\r\nCheckUpdates=0\r\n"
                  "AutoDeleteTime=" +
                      QByteArray::number(kConnectTimeoutSeconds) + "\r\n");
    CreateWindows(GetParam().arguments);
    ShowMainWindow();
    WriteHomeFile(u"Stations.dat"_s,
                  (u"Запасная="_s + server.Url(u"/failover.m3u"_s) + u"¦0¦0¦\r\n"_s).toUtf8());
    Form().Catalogue->LoadStationList(TestHome() + u"Stations.dat"_s, true);
    ASSERT_EQ(Form().sListView1->ItemCount(), 1 + 6);

    TModalWatcher watcher;  // closes the notice of a station given up
    Form().sListView1->SetSelected(0);
    Form().sListView1DblClick(Form().sListView1);
    ASSERT_TRUE(SpinUntil([&] {
        return State() == TPlayerState::Playing || State() == TPlayerState::Failed ||
               Form().sListView1->ItemCount() != 1 + 6;
    })) << PlayerStateName(State());
    EXPECT_EQ(State(), TPlayerState::Playing) << Form().Player().Engine().ErrorText().toStdString();
    EXPECT_EQ(Form().sListView1->ItemCount(), 1 + 6) << "the station was given up";
    EXPECT_TRUE(watcher.Seen().empty()) << watcher.Texts().join(u" | "_s).toStdString();
    StopPlayback();
}

INSTANTIATE_TEST_SUITE_P(Engines, PlaylistFailoverTest, ::testing::ValuesIn(kEngines),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Faults, StreamFaultTest,
                         ::testing::Combine(::testing::ValuesIn(kEngines),
                                            ::testing::ValuesIn(kFaults)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

}  // namespace
