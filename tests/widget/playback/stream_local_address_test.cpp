// A station whose address names a local file rather than a network stream, as a hostile or broken
// list can hold: a FIFO nobody writes to would block any open of it for good. On both engines the
// address is refused before anything opens it, so the station fails at once and the window stays
// live. The FIFO's watcher tells whether any reader ever opened it, and lets such a reader go
// (it opens the FIFO for writing and closes it) so that a fault shows as a failure, not a hang.
#include <gtest/gtest.h>
#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/MainForm.h"
#include "catalogue/StationListView.h"
#include "catalogue/StationWork.h"
#include "playback/Player.h"
#include "playback/PlayerState.h"
#include "playback/RadioWork.h"
#include "support/QtPrinters.h"
#include "support/ShellFixture.h"

using namespace Qt::StringLiterals;

namespace {

// Watches a FIFO from its own thread: opening it for writing without blocking succeeds only while
// a reader has it open.
class TFifoWatcher {
public:
    explicit TFifoWatcher(const QString& path) : path_(QFile::encodeName(path)) {
        thread_ = std::thread([this] {
            while (!stop_.load()) {
                const int fd = ::open(path_.constData(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) {
                    opened_.store(true);
                    ::close(fd);  // the reader meets the end of the "file" and carries on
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

struct AddressCase {
    const char* name;
    const char* prefix;  // put before the FIFO's path
};

const AddressCase kAddresses[] = {{"fileUrl", "file://"}, {"barePath", ""}};

struct EngineCase {
    const char* name;
    QStringList arguments;
};

const EngineCase kEngines[] = {{"control", {}}, {"pipeline", {u"-dx"_s}}};

class LocalAddressTest : public ShellTest,
                         public ::testing::WithParamInterface<std::tuple<EngineCase, AddressCase>> {
protected:
    void SetUp() override {
        ShellApplication();
        ShellTest::SetUp();
        WriteHomeFile(u"settings.ini"_s,
                      "[Main]\r\nDownloadStations=0\r\nShowBalloons=0\r\nCheckUpdates=0\r\n"
                      "AutoDeleteTime=60\r\n");
        fifo_ = TestHome() + u"station.fifo"_s;
        ::unlink(QFile::encodeName(fifo_).constData());
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo_).constData(), 0600), 0);
        CreateWindows(std::get<0>(GetParam()).arguments);
        ShowMainWindow();
        const QString address = QString::fromUtf8(std::get<1>(GetParam()).prefix) + fifo_;
        WriteHomeFile(u"Stations.dat"_s, (u"Местная="_s + address + u"¦0¦0¦\r\n"_s).toUtf8());
        Form().Catalogue->LoadStationList(TestHome() + u"Stations.dat"_s, true);
        ASSERT_EQ(Form().sListView1->ItemCount(), 1 + 6);
    }

    TForm1& Form() { return *windows_->Form1; }
    TPlayerState State() { return Form().Player().Engine().State(); }

    QString fifo_;
};

TEST_P(LocalAddressTest, IsRefusedBeforeAnyOpen) {
    TFifoWatcher watcher(fifo_);
    TModalWatcher boxes;
    Form().sListView1->SetSelected(0);
    Form().sListView1DblClick(Form().sListView1);

    ASSERT_TRUE(SpinUntil([&] { return State() == TPlayerState::Failed; }))
        << PlayerStateName(State());
    EXPECT_FALSE(watcher.Opened()) << "the FIFO was opened";
    EXPECT_EQ(Form().Panel1->text(), u"Остановлено"_s);
    EXPECT_EQ(Form().sListView1->ItemCount(), 6) << "out of the list for this run";

    StopPlayback();
    EXPECT_EQ(State(), TPlayerState::Idle);
    EXPECT_FALSE(watcher.Opened());
}

INSTANTIATE_TEST_SUITE_P(Addresses, LocalAddressTest,
                         ::testing::Combine(::testing::ValuesIn(kEngines),
                                            ::testing::ValuesIn(kAddresses)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

}  // namespace
