// A main-window test over a local tone station: the ToneServer (with the suite's own routes)
// starts once for the test suite, and each test writes its settings, creates the windows on an
// engine and loads a station list of its own.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>
#include <utility>
#include <vector>

#include "app/MainForm.h"
#include "catalogue/StationListView.h"
#include "catalogue/StationWork.h"
#include "playback/Player.h"
#include "playback/PlayerState.h"
#include "support/HttpServer.h"
#include "support/ShellFixture.h"
#include "support/ToneServer.h"

// The two engines as the command line chooses them.
struct TEngineCase {
    const char* name;
    QStringList arguments;
};

inline const TEngineCase kEngineCases[] = {{"control", {}}, {"pipeline", {QStringLiteral("-dx")}}};

template <class Param>
class TToneStationTest : public ShellTest, public ::testing::WithParamInterface<Param> {
protected:
    // For the suite's SetUpTestSuite: seconds of tone, and the routes (see ToneServer).
    static void StartToneServer(int seconds, const char* routes) {
        ShellApplication();
        tone_ = std::make_unique<ToneServer>(seconds, routes);
        server_ = tone_->Server();
    }
    static void TearDownTestSuite() {
        server_ = nullptr;
        tone_.reset();
    }

    // Writes settings.ini (no start-up downloads, update checks or balloons, then moreSettings),
    // creates the windows with arguments and shows the main one.
    void StartWindows(const QStringList& arguments, const QByteArray& moreSettings = {}) {
        ASSERT_TRUE(tone_->IsRunning());
        WriteHomeFile(
            QStringLiteral("settings.ini"),
            "[Main]\r\nDownloadStations=0\r\nShowBalloons=0\r\nCheckUpdates=0\r\n" + moreSettings);
        CreateWindows(arguments);
        ShowMainWindow();
    }

    // Loads a downloaded list of these (name, address) stations, shown before the built-in items.
    void LoadStations(const std::vector<std::pair<QString, QString>>& stations) {
        QString list;
        for (const auto& [name, address] : stations) {
            list += name + u'=' + address + QStringLiteral("¦0¦0¦\r\n");
        }
        WriteHomeFile(QStringLiteral("Stations.dat"), list.toUtf8());
        Form().Catalogue->LoadStationList(TestHome() + QStringLiteral("Stations.dat"), true);
        ASSERT_EQ(Form().sListView1->ItemCount(), static_cast<int>(stations.size()) + 6);
    }

    // Starts the station at index as a double-click does.
    void DoubleClick(int index) {
        Form().sListView1->SetSelected(index);
        Form().sListView1DblClick(Form().sListView1);
    }

    TForm1& Form() { return *windows_->Form1; }
    TPlayerEngine& Engine() { return Form().Player().Engine(); }
    TPlayerState State() { return Engine().State(); }

    static inline std::unique_ptr<ToneServer> tone_;
    static inline HttpServer* server_ = nullptr;
};
