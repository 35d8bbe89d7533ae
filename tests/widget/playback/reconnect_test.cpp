// Reconnect after a drop, on both engines, through the main window: a stream that played and
// then ended is tried again with "Переподключение..." in the status line and plays on once the
// server serves it again; one whose server never comes back is given up after the configured
// attempts, with one notification, the stopped state everywhere and the station still listed.
#include <gtest/gtest.h>
#include <QApplication>
#include <QDeadlineTimer>
#include <QSystemTrayIcon>

#include "app/PlayIndicators.h"
#include "playback/RadioWork.h"
#include "support/QtPrinters.h"
#include "support/ToneStationTest.h"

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

class ReconnectTest : public TToneStationTest<TEngineCase> {
protected:
    static void SetUpTestSuite() { StartToneServer(2, kPlugin); }

    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_TRUE(tone_->IsRunning());
        server_->ResetCounts();
        ASSERT_EQ(server_->RawGet(u"/once/back"_s).status, 200);
        StartWindows(GetParam().arguments, "[Extra]\r\nReconnectAttempts=2\r\n");
        LoadStations({{u"Возвращается"_s, server_->Url(u"/tone.mp3"_s)},
                      {u"Уходит"_s, server_->Url(u"/once.mp3"_s)}});
    }
};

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

INSTANTIATE_TEST_SUITE_P(Engines, ReconnectTest, ::testing::ValuesIn(kEngineCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
