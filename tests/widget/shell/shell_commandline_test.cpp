// The start options as the start-up sequence applies them.
#include <gtest/gtest.h>
#include <QSlider>

#include "app/MainForm.h"
#include "catalogue/FindedStationsForm.h"
#include "catalogue/StationListView.h"
#include "playback/PlayerState.h"
#include "settings/Settings.h"
#include "support/QtPrinters.h"
#include "support/ShellFixture.h"
#include "views/CompactForm.h"

using namespace Qt::StringLiterals;

namespace {

// One row of the option table: the arguments, the settings.ini text to write before start, the
// engine expected afterwards, the main slider's expected range and position, and the compact
// slider's expected maximum and position; the compact slider's expected minimum is not stored but
// worked out in the test.
struct SliderCase {
    const char* name;
    QStringList arguments;
    QByteArray settings;  // settings.ini, empty for none
    TPlayerBackend backend;
    int minimum, maximum, position;
    int compactMaximum, compactPosition;
};

// Each SliderCase below runs as its own test with freshly created windows, named after the case's
// name field.
class CommandLineSliderTest : public ShellTest, public ::testing::WithParamInterface<SliderCase> {};

TEST_P(CommandLineSliderTest, SetsEngineAndVolumeRangesAndKeepsTheCompactSliderInLine) {
    const SliderCase& c = GetParam();
    // An empty settings value writes no file at all, so the start reads defaults: the "none" row
    // shows that this puts the volume at 100.
    if (!c.settings.isEmpty()) {
        WriteHomeFile(u"settings.ini"_s, c.settings);
    }
    // The watcher is created before the windows so that it records any message box the start-up
    // sequence shows; none of these option sets may show one.
    TModalWatcher watcher;
    CreateWindows(c.arguments);
    ShowMainWindow();

    const TForm1& form = *windows_->Form1;
    // PlayerBackend is global state that the start-up sequence sets from the options, not a member
    // of the form.
    EXPECT_EQ(PlayerBackend, c.backend);
    EXPECT_EQ(form.TrackBar1->minimum(), c.minimum);
    EXPECT_EQ(form.TrackBar1->maximum(), c.maximum);
    EXPECT_EQ(form.TrackBar1->value(), c.position);
    // The compact slider takes the main one's whole scale, the pipeline's -5000..0 included, so
    // that the positions it hands the engine are of that scale.
    EXPECT_EQ(windows_->CompactF->sTrackBar1->minimum(), c.arguments.isEmpty() ? 0 : c.minimum);
    // With no arguments the compact slider keeps its own 0..100 scale and position: in "noneSaved"
    // the main slider holds 30 while the compact one stays at 100.
    EXPECT_EQ(windows_->CompactF->sTrackBar1->maximum(), c.compactMaximum);
    EXPECT_EQ(windows_->CompactF->sTrackBar1->value(), c.compactPosition);
    EXPECT_TRUE(watcher.Seen().empty());
}

const QByteArray kVolume30 = "[Main]\r\nVolume=30\r\nDownloadStations=0\r\n";

// The DX rows map the 0..100 level linearly onto -5000..0: -5000 + 30 × 50 = -3500 for a saved 30,
// and 100 or no file gives 0. When both engine options appear, the later one decides. With "-wmp"
// given, the saved 30 does not reach the slider, which shows 100.
INSTANTIATE_TEST_SUITE_P(
    Options, CommandLineSliderTest,
    ::testing::Values(
        SliderCase{"none", {}, {}, TPlayerBackend::WMP, 0, 100, 100, 100, 100},
        // Without arguments the compact slider is not touched at all.
        SliderCase{"noneSaved", {}, kVolume30, TPlayerBackend::WMP, 0, 100, 30, 100, 100},
        SliderCase{"unknownSaved", {u"x"_s}, kVolume30, TPlayerBackend::WMP, 0, 100, 30, 100, 30},
        // The saved level (0..100) carries over to the attenuation scale: 30 % is -3500.
        SliderCase{"dx", {u"-dx"_s}, kVolume30, TPlayerBackend::DX, -5000, 0, -3500, 0, -3500},
        SliderCase{"dxTwice",
                   {u"-dx"_s, u"-dx"_s},
                   kVolume30,
                   TPlayerBackend::DX,
                   -5000,
                   0,
                   -3500,
                   0,
                   -3500},
        SliderCase{"wmp", {u"-wmp"_s}, kVolume30, TPlayerBackend::WMP, 0, 100, 100, 100, 100},
        SliderCase{
            "dxThenWmp", {u"-dx"_s, u"-wmp"_s}, {}, TPlayerBackend::WMP, 0, 100, 100, 100, 100},
        SliderCase{"wmpThenDx", {u"-wmp"_s, u"-dx"_s}, {}, TPlayerBackend::DX, -5000, 0, 0, 0, 0},
        // Exact and case-sensitive: none of these is an option.
        SliderCase{"lookalikes",
                   {u"-DX"_s, u"dx"_s, u"--dx"_s, u"-dx "_s, u"-Wmp"_s, u"/dx"_s},
                   kVolume30,
                   TPlayerBackend::WMP,
                   0,
                   100,
                   30,
                   100,
                   30},
        // "-play" does not consume the argument after it: "-dx" still acts.
        SliderCase{"playDx", {u"-play"_s, u"-dx"_s}, {}, TPlayerBackend::DX, -5000, 0, 0, 0, 0}),
    [](const ::testing::TestParamInfo<SliderCase>& info) { return info.param.name; });

class CommandLineTest : public ShellTest {};

// The way back from the attenuation scale: (-2500 + 5000) / 50 = 50, so a slider left at -2500
// must be saved as Volume=50.
TEST_F(CommandLineTest, APipelineRunSavesItsVolumeOnTheScaleTheNextStartReads) {
    WriteHomeFile(u"settings.ini"_s, "[Main]\r\nVolume=30\r\nDownloadStations=0\r\n");
    CreateWindows({u"-dx"_s});
    ShowMainWindow();
    windows_->Form1->TrackBar1->setValue(-2500);
    SaveSettings();
    EXPECT_TRUE(ReadHomeFile(u"settings.ini"_s).contains("Volume=50\r\n"))
        << ReadHomeFile(u"settings.ini"_s).toStdString();
}

// Both "-play" entries lack a name: the first is followed by an empty string, the second is the
// last argument. Each gives one notice, and the "-dx" between them still sets the engine.
TEST_F(CommandLineTest, PlayWithoutAStationNameIsReportedAndTheRestStillApplies) {
    TModalWatcher watcher;
    CreateWindows({u"-play"_s, u""_s, u"-dx"_s, u"-play"_s});
    ShowMainWindow();

    // ASSERT rather than EXPECT, so that the loop below only runs over exactly the two expected
    // messages.
    ASSERT_EQ(watcher.Seen().size(), 2u);
    for (const TSeenMessage& message : watcher.Seen()) {
        EXPECT_EQ(message.Text, u"Параметр \"-play\" задан неверно."_s);
        EXPECT_EQ(message.Title, u"Volnar"_s);
        EXPECT_EQ(message.Icon, QMessageBox::NoIcon);
    }
    EXPECT_EQ(PlayerBackend, TPlayerBackend::DX);
}

// A name that matches no station is passed over silently, and the current station stays at index
// 0.
TEST_F(CommandLineTest, PlayWithAnUnknownNameShowsNothing) {
    TModalWatcher watcher;
    CreateWindows({u"-play"_s, u"No Such Station"_s});
    ShowMainWindow();
    EXPECT_TRUE(watcher.Seen().empty());
    EXPECT_EQ(CurrentStationIndex, 0);
}

TEST_F(CommandLineTest, UpdatedMessageHasTheQuestionIcon) {
    TModalWatcher watcher;
    CreateWindows({u"-upd"_s});
    ShowMainWindow();
    ASSERT_EQ(watcher.Seen().size(), 1u);
    EXPECT_EQ(watcher.Seen()[0].Title, u"Volnar"_s);
    EXPECT_EQ(watcher.Seen()[0].Text,
              u"Программа успешно обновлена! Спасибо что выбрали наш радио проигрыватель!"_s);
    EXPECT_EQ(watcher.Seen()[0].Icon, QMessageBox::Question);
}

// Repeating the option has the same effect as giving it once; the item count shows that the plain
// list is still filled with stations.
TEST_F(CommandLineTest, NoIconsTwiceLeavesBothListsPlain) {
    CreateWindows({u"-noicons"_s, u"-noicons"_s});
    ShowMainWindow();
    EXPECT_TRUE(windows_->Form1->sListView1->PlainListStyle());
    EXPECT_TRUE(windows_->Form1->lvFavorites->PlainListStyle());
    EXPECT_GT(windows_->Form1->sListView1->ItemCount(), 6);
}

// "-noicon" differs from "-noicons" by one letter and is not taken for it.
TEST_F(CommandLineTest, WithoutNoIconsTheListsKeepTheirIcons) {
    CreateWindows({u"-noicon"_s});
    ShowMainWindow();
    EXPECT_FALSE(windows_->Form1->sListView1->PlainListStyle());
    EXPECT_FALSE(windows_->Form1->lvFavorites->PlainListStyle());
}

}  // namespace
