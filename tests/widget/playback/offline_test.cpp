// Offline, a station that does not answer is neither hidden nor taken out of the list: this test
// runs in a network namespace of its own with no route out (CTest starts it through
// `unshare -n`), so nothing it does can leave the machine. On both engines the station fails to
// resolve at once and then outlives its connect timeout.
#include <gtest/gtest.h>
#include <QApplication>
#include <QDeadlineTimer>

#include "app/MainForm.h"
#include "catalogue/StationListView.h"
#include "catalogue/StationWork.h"
#include "platform/net/NetworkReach.h"
#include "playback/Player.h"
#include "support/QtPrinters.h"
#include "support/ShellFixture.h"

using namespace Qt::StringLiterals;

namespace {

struct OfflineCase {
    const char* name;
    QStringList arguments;
};

class OfflineTest : public ShellTest, public ::testing::WithParamInterface<OfflineCase> {};

TEST_P(OfflineTest, AStationThatCannotBeReachedOfflineStaysListed) {
    // The .invalid name never resolves, and here no packet could leave anyway.
    const QString address = u"http://radio.invalid/stream.mp3"_s;
    ASSERT_FALSE(NetworkWorksFor(address)) << "this test must run without a route out";
    WriteHomeFile(u"settings.ini"_s,
                  "[Main]\r\nDownloadStations=0\r\nShowBalloons=0\r\nCheckUpdates=0\r\n"
                  "AutoDeleteTime=1\r\n");
    CreateWindows(GetParam().arguments);
    ShowMainWindow();
    WriteHomeFile(u"Stations.dat"_s, (u"Далёкая="_s + address + u"¦0¦0¦\r\n"_s).toUtf8());
    TForm1& form = *windows_->Form1;
    form.Catalogue->LoadStationList(TestHome() + u"Stations.dat"_s, true);
    ASSERT_EQ(form.sListView1->ItemCount(), 1 + 6);

    TModalWatcher watcher;
    form.sListView1->SetSelected(0);
    form.sListView1DblClick(form.sListView1);
    ASSERT_TRUE(SpinUntil([&] { return !watcher.Seen().empty(); }));
    EXPECT_EQ(watcher.Seen().front().Title, kOfflineStatus);
    EXPECT_TRUE(watcher.Seen().front().Text.contains(u"Далёкая"_s));
    EXPECT_EQ(form.Panel1->text(), kOfflineStatus);
    EXPECT_EQ(form.sListView1->ItemCount(), 1 + 6);
    EXPECT_EQ(form.sListView1->Item(0).Caption, u"Далёкая"_s);
    EXPECT_TRUE(ReadHomeFile(u"HideStations.ini"_s).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Engines, OfflineTest,
                         ::testing::Values(OfflineCase{"control", {}},
                                           OfflineCase{"pipeline", {u"-dx"_s}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
