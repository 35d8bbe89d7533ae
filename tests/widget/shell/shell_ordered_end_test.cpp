// The whole run in one process: the entry, the first showing, and the ordered end through the exit
// command and through a termination signal.
#include <gtest/gtest.h>
#include <QFileInfo>
#include <QTimer>
#include <csignal>

#include "app/Forms.h"
#include "app/MainForm.h"
#include "platform/os/IniFile.h"
#include "settings/SettingsForm.h"
#include "support/QtPrinters.h"
#include "support/ShellFixture.h"

using namespace Qt::StringLiterals;

namespace {

class OrderedEndTest : public ShellTest, public ::testing::WithParamInterface<int> {};

// Once the main window has run its start-up, the run is ended by the exit command (0) or by
// the given signal; either way the settings reach the file and every window is gone. The
// temporary file an earlier run's interrupted save left is gone too.
TEST_P(OrderedEndTest, SavesTheSettingsAndDestroysEveryWindow) {
    const int signal = GetParam();
    WriteHomeFile(u"settings.ini"_s, "[Main]\r\nDownloadStations=0\r\nAutoDeleteTime=33\r\n");
    WriteHomeFile(u".settings.ini.1x7kq0.tmp"_s, "[Main]\r\nAutoDel");
    bool shown = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (shown || Form1 == nullptr || !Form1->StartupDone()) {
            return;
        }
        shown = true;
        EXPECT_TRUE(Form1->isVisible());
        SettingsF->chCheckUpdates->setChecked(false);
        if (signal == 0) {
            Form1->N3->trigger();
        } else {
            std::raise(signal);
        }
    });
    poll.start(5);

    EXPECT_EQ(RunVolnar(ShellApplication()), 0);

    EXPECT_TRUE(shown);
    EXPECT_EQ(Form1, nullptr);
    EXPECT_EQ(SettingsF, nullptr);
    EXPECT_EQ(CompactF, nullptr);
    EXPECT_EQ(InfoF, nullptr);
    EXPECT_EQ(FindedStationsF, nullptr);
    TIniFile ini(TestHome() + u"settings.ini"_s);
    EXPECT_EQ(ini.ReadInteger(u"Main"_s, u"AutoDeleteTime"_s, -1), 33);
    EXPECT_FALSE(ini.ReadBool(u"Main"_s, u"CheckUpdates"_s, true));
    EXPECT_EQ(ini.ReadInteger(u"Window"_s, u"Width"_s, -1), 264);
    EXPECT_FALSE(QFileInfo::exists(TestHome() + u".settings.ini.1x7kq0.tmp"_s));
}

INSTANTIATE_TEST_SUITE_P(Ends, OrderedEndTest, ::testing::Values(0, SIGTERM, SIGINT, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                             switch (info.param) {
                                 case SIGTERM:
                                     return std::string("Sigterm");
                                 case SIGINT:
                                     return std::string("Sigint");
                                 case SIGHUP:
                                     return std::string("Sighup");
                                 default:
                                     return std::string("ExitCommand");
                             }
                         });

}  // namespace
