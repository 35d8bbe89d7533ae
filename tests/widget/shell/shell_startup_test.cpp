// The main window's creation step and the one-time start-up sequence with the built-in catalogue.
#include <gtest/gtest.h>
#include <QFileInfo>
#include <QSlider>

#include "app/Application.h"
#include "app/MainForm.h"
#include "app/ProgramState.h"
#include "catalogue/BuiltinCatalogue.h"
#include "catalogue/StationListView.h"
#include "catalogue/StationWork.h"
#include "settings/SettingsForm.h"
#include "settings/UpdateState.h"
#include "support/QtPrinters.h"
#include "support/ShellFixture.h"

using namespace Qt::StringLiterals;

namespace {

// The suite adds nothing to ShellTest; every test starts from the fixture's test home and uses its
// window helpers.
class StartupTest : public ShellTest {};

TEST_F(StartupTest, CreationDeletesLeftOverBatchFilesAndResetsTheFlags) {
    // Creation must delete these three leftover batch files by name; other.bat, which is written
    // next, must survive, so deletion is not by extension.
    for (const QString& name : {u"update.bat"_s, u"repair.bat"_s, u"start.bat"_s}) {
        WriteHomeFile(name, "exit 0\n");
    }
    WriteHomeFile(u"other.bat"_s, "exit 0\n");
    // Both flags start opposite to the values creation is expected to leave, so the checks below
    // only pass if creation writes them.
    UpdateCheckPending = false;
    UpdateOffered = true;

    CreateWindows();

    EXPECT_FALSE(QFileInfo::exists(TestHome() + u"update.bat"_s));
    EXPECT_FALSE(QFileInfo::exists(TestHome() + u"repair.bat"_s));
    EXPECT_FALSE(QFileInfo::exists(TestHome() + u"start.bat"_s));
    EXPECT_TRUE(QFileInfo::exists(TestHome() + u"other.bat"_s));
    EXPECT_TRUE(UpdateCheckPending);
    EXPECT_FALSE(UpdateOffered);
    EXPECT_FALSE(windows_->Form1->isHideToTray);
    // Nothing runs before the first showing.
    EXPECT_FALSE(windows_->Form1->StartupDone());
    // Twenty groups are already present right after creation, while the start-up sequence has not
    // run yet.
    EXPECT_EQ(windows_->Form1->sListView1->GroupCount(), 20);
}

TEST_F(StartupTest, BuiltInCatalogueGetsCountsCommandItemsAndLeavesOutHiddenStations) {
    const std::vector<TListItem> stations = BuiltinStations();
    ASSERT_FALSE(stations.empty());
    // Hiding goes by caption, so every built-in station with the last station's caption counts as
    // hidden, not just one entry.
    const QString hidden = stations.back().Caption;
    const auto hiddenCount = std::count_if(stations.begin(), stations.end(),
                                           [&](const TListItem& s) { return s.Caption == hidden; });
    WriteHomeFile(u"HideStations.ini"_s, hidden.toUtf8() + "\r\n");
    // A list left by an earlier run is read only right after a download of this run.
    WriteHomeFile(u"Stations.dat"_s,
                  "Only FM=http://127.0.0.1:9/only\xC2\xA6"
                  "0\xC2\xA6"
                  "0\xC2\xA6\r\n");

    CreateWindows();
    ShowMainWindow();

    const TsListView& list = *windows_->Form1->sListView1;
    EXPECT_EQ(windows_->Form1->Panel1->text(), u"Volnar 1.5.3"_s);
    // LoadedStationCount covers all built-in stations, hidden ones included, while the list holds
    // only the visible ones plus six command items; with N stations of which 3 share the hidden
    // caption, the list has N - 3 + 6 items.
    EXPECT_EQ(LoadedStationCount, static_cast<int>(stations.size()));
    ASSERT_EQ(list.ItemCount(), static_cast<int>(stations.size() - hiddenCount) + 6);

    // The counts are taken before the hidden stations leave the list.
    std::vector<int> counts(CountryGroups().size(), 0);
    for (const TListItem& station : stations) {
        ++counts.at(station.GroupID);
    }
    for (int g = 0; g < static_cast<int>(CountryGroups().size()); ++g) {
        EXPECT_EQ(list.Group(g).Header,
                  CountryGroups()[g].Header + u" ("_s + QString::number(counts[g]) + u')');
    }

    const QStringList commands = {u"Восстановить удаленные радиостанции"_s,
                                  u"Проверить обновления"_s,
                                  u"Обновить список радиостанций"_s,
                                  u"Добавить радиостанцию"_s,
                                  u"Настройки"_s,
                                  u"О программе"_s};
    // The six command items follow all stations in this fixed order, each in group 20 and none a
    // station.
    const int first = list.ItemCount() - 6;
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(list.Item(first + i).Caption, commands[i]);
        EXPECT_FALSE(list.Item(first + i).IsStation());
        EXPECT_EQ(list.Item(first + i).GroupID, 20);
    }
    EXPECT_EQ(list.Group(20).Header, u"Инструменты"_s);
    // No station row before the commands may carry the hidden caption or the name from the earlier
    // run's list.
    for (int i = 0; i < first; ++i) {
        EXPECT_NE(list.Item(i).Caption, hidden);
        EXPECT_NE(list.Item(i).Caption, u"Only FM"_s);
    }
    EXPECT_TRUE(list.GroupView());
}

TEST_F(StartupTest, RunsOnceWhateverShowsTheWindowLater) {
    CreateWindows();
    ShowMainWindow();
    TForm1& form = *windows_->Form1;
    const int items = form.sListView1->ItemCount();
    // A second start-up run would overwrite the item count, this slider value or this status text.
    form.TrackBar1->setValue(40);
    form.Panel1->setText(u"Соединение с радиостанцией..."_s);

    form.hide();
    form.ShowProgram();
    // Lets any queued start-up work run before the checks.
    QApplication::processEvents();

    EXPECT_EQ(form.sListView1->ItemCount(), items);
    EXPECT_EQ(form.TrackBar1->value(), 40);
    EXPECT_EQ(form.Panel1->text(), u"Соединение с радиостанцией..."_s);
}

TEST_F(StartupTest, ProgramsOwnStartCreatesTheOtherWindowsAsTheMainWindowShows) {
    // Built directly with no arguments and true, not through CreateWindows; until the main window
    // shows, the settings and compact windows are null.
    windows_ = std::make_unique<TMainWindows>(QStringList{}, true);
    EXPECT_EQ(windows_->SettingsF, nullptr);
    EXPECT_EQ(windows_->CompactF, nullptr);

    // Before the event loop runs again: a click on the compact-view or search button is an event
    // and finds every window there.
    windows_->ShowMainWindow();
    EXPECT_NE(windows_->SettingsF, nullptr);
    EXPECT_NE(windows_->FindedStationsF, nullptr);
    EXPECT_NE(windows_->CompactF, nullptr);
    EXPECT_NE(windows_->InfoF, nullptr);
    // The windows exist, but start-up completes only once the event loop runs.
    EXPECT_FALSE(windows_->Form1->StartupDone());

    // Spins the event loop in 10 ms slices until start-up reports done, capped at 100,000 rounds
    // so a hang fails instead of blocking.
    for (int i = 0; i < 100'000 && !windows_->Form1->StartupDone(); ++i) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_GT(windows_->Form1->sListView1->ItemCount(), 0);
}

TEST_F(StartupTest, DownloadSwitchedOnWithoutAServerFallsBackSilently) {
    TModalWatcher watcher;
    // Download is switched on and balloons off, with no server to reach.
    WriteHomeFile(u"settings.ini"_s, "[Main]\r\nDownloadStations=1\r\nShowBalloons=0\r\n");

    CreateWindows();
    ShowMainWindow();

    // The silent first attempt fails at once: no notification, the built-in list with its
    // command items.
    EXPECT_TRUE(watcher.Seen().empty());
    EXPECT_EQ(LoadedStationCount, static_cast<int>(BuiltinStations().size()));
    EXPECT_EQ(windows_->Form1->sListView1->ItemCount(), LoadedStationCount + 6);
}

}  // namespace
