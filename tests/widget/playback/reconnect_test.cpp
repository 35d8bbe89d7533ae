// Reconnect after a drop, on both engines, through the main window: a stream that played and
// then ended is tried again with "Переподключение..." in the status line and plays on once the
// server serves it again; one whose server never comes back is given up after the configured
// attempts, with one notification, the stopped state everywhere and the station still listed.
#include <gtest/gtest.h>
#include <QApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QTemporaryDir>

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

using namespace Qt::StringLiterals;

namespace {

// /tone.mp3 is a plain file: every request serves it whole, so each reconnect finds it again.
// /once.mp3 serves it too until the test asks for /once/gone; from then on it answers 404, a
// station gone for good, until /once/back. /once/misses tells how many requests met the 404.
constexpr char kPlugin[] = R"(
import os
from http_server import route

_state = {"gone": False, "misses": 0}

@route("/once.mp3")
def once(req, query):
    if _state["gone"]:
        _state["misses"] += 1
        req.send_body(b"gone", "text/plain", status=404)
        return
    with open(os.path.join(req.server.root, "tone.mp3"), "rb") as f:
        req.send_body(f.read(), "audio/mpeg")

@route("/once/gone")
def gone(req, query):
    _state["gone"] = True
    req.send_body(b"ok", "text/plain")

@route("/once/back")
def back(req, query):
    _state["gone"] = False
    _state["misses"] = 0
    req.send_body(b"ok", "text/plain")

@route("/once/misses")
def misses(req, query):
    req.send_body(str(_state["misses"]).encode(), "text/plain")
)";

struct ReconnectCase {
    const char* name;
    QStringList arguments;
};

class ReconnectTest : public ShellTest, public ::testing::WithParamInterface<ReconnectCase> {
protected:
    static void SetUpTestSuite() {
        ShellApplication();
        root_ = std::make_unique<QTemporaryDir>();
        // Two seconds of a 440 Hz tone, as a station would send it.
        QProcess ffmpeg;
        ffmpeg.start(u"ffmpeg"_s,
                     {u"-nostdin"_s, u"-loglevel"_s, u"error"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                      u"sine=frequency=440:duration=2"_s, u"-ac"_s, u"2"_s, u"-ar"_s, u"44100"_s,
                      u"-b:a"_s, u"128k"_s, root_->filePath(u"tone.mp3"_s)});
        ffmpeg.waitForFinished(60000);
        QFile plugin(root_->filePath(u"reconnect_routes.py"_s));
        plugin.open(QIODevice::WriteOnly);
        plugin.write(kPlugin);
        plugin.close();
        server_ = std::make_unique<HttpServer>(
            root_->path(), QStringList{u"--plugin"_s, root_->filePath(u"reconnect_routes.py"_s)});
    }
    static void TearDownTestSuite() {
        server_.reset();
        root_.reset();
    }

    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_TRUE(QFile::exists(root_->filePath(u"tone.mp3"_s)));
        ASSERT_TRUE(server_->IsRunning());
        server_->ResetCounts();
        ASSERT_EQ(server_->RawGet(u"/once/back"_s).status, 200);
        WriteHomeFile(u"settings.ini"_s,
                      "[Main]\r\nDownloadStations=0\r\nShowBalloons=0\r\nCheckUpdates=0\r\n"
                      "[Extra]\r\nReconnectAttempts=2\r\n");
        CreateWindows(GetParam().arguments);
        ShowMainWindow();
        const QString list = u"Возвращается="_s + server_->Url(u"/tone.mp3"_s) +
                             u"¦0¦0¦\r\nУходит="_s + server_->Url(u"/once.mp3"_s) + u"¦0¦0¦\r\n"_s;
        WriteHomeFile(u"Stations.dat"_s, list.toUtf8());
        Form().Catalogue->LoadStationList(TestHome() + u"Stations.dat"_s, true);
        ASSERT_EQ(Form().sListView1->ItemCount(), 2 + 6);
    }

    TForm1& Form() { return *windows_->Form1; }
    TPlayerEngine& Engine() { return Form().Player().Engine(); }

    void DoubleClick(int index) {
        Form().sListView1->SetSelected(index);
        Form().sListView1DblClick(Form().sListView1);
    }

    static std::unique_ptr<QTemporaryDir> root_;
    static std::unique_ptr<HttpServer> server_;
};

std::unique_ptr<QTemporaryDir> ReconnectTest::root_;
std::unique_ptr<HttpServer> ReconnectTest::server_;

TEST_P(ReconnectTest, AStreamThatEndsIsTriedAgainAndPlaysOn) {
    ASSERT_EQ(Form().Player().ReconnectAttempts(), 2) << "read from [Extra] ReconnectAttempts";
    DoubleClick(0);
    ASSERT_TRUE(SpinUntil([&] { return Engine().State() == TPlayerState::Playing; }));
    bool sawReconnecting = false;
    ASSERT_TRUE(SpinUntil([&] {
        sawReconnecting |= Form().Panel1->text() == u"Переподключение..."_s;
        return sawReconnecting && Engine().State() == TPlayerState::Playing;
    })) << Form().Panel1->text().toStdString();
    EXPECT_GE(server_->RequestCount(u"/tone.mp3"_s), 2);
    EXPECT_EQ(Form().Panel1->text().left(15), u"Возвращается ::"_s);

    // The user's stop (here a station change to nothing) cancels a pending reconnect.
    ASSERT_TRUE(SpinUntil([&] { return Form().Panel1->text() == u"Переподключение..."_s; }));
    const int requests = server_->RequestCount(u"/tone.mp3"_s);
    PausePlayback();
    SpinFor(2500);
    EXPECT_EQ(server_->RequestCount(u"/tone.mp3"_s), requests);
    EXPECT_FALSE(Form().Player().Reconnecting());
}

TEST_P(ReconnectTest, AStationThatNeverComesBackIsGivenUpWithOneNotice) {
    TModalWatcher watcher;
    DoubleClick(1);
    ASSERT_TRUE(SpinUntil([&] { return Engine().State() == TPlayerState::Playing; }));
    ASSERT_EQ(server_->RawGet(u"/once/gone"_s).status, 200);
    ASSERT_TRUE(SpinUntil([&] { return !watcher.Seen().empty(); }));
    // Each of the two attempts met the 404, and nothing asked after the notice.
    EXPECT_EQ(server_->RawGet(u"/once/misses"_s).body, "2");
    EXPECT_EQ(watcher.Seen().size(), 1u);
    EXPECT_EQ(Form().Panel1->text(), u"Остановлено"_s);
    EXPECT_EQ(Form().N6->text(), u"Воспроизвести"_s);
    EXPECT_EQ(Form().JvTrayIcon1->toolTip(), u"Volnar"_s);
    EXPECT_EQ(QApplication::windowIcon().cacheKey(), PlayIndicatorIcon(TPlayIcon::Idle).cacheKey());
    // A reconnect never hides a station, nor takes it out for the run.
    EXPECT_EQ(Form().sListView1->ItemCount(), 2 + 6);
    EXPECT_TRUE(ReadHomeFile(u"HideStations.ini"_s).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Engines, ReconnectTest,
                         ::testing::Values(ReconnectCase{"control", {}},
                                           ReconnectCase{"pipeline", {u"-dx"_s}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
