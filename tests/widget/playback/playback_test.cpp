// The play path through the main window, against a real local Icecast server: a start from the
// list with its status texts and indicators, pause and resume from every control, the first
// press of the play button, the random station, mute on both volume scales, and the removal of a
// station whose address fails.
#include <gtest/gtest.h>
#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QRegularExpression>
#include <QSlider>
#include <QSystemTrayIcon>
#include <memory>

#include "app/Forms.h"
#include "app/MainForm.h"
#include "app/PlayIndicators.h"
#include "catalogue/Pictures.h"
#include "catalogue/StationListView.h"
#include "catalogue/StationWork.h"
#include "platform/wmp/WindowsMediaPlayer.h"
#include "playback/Player.h"
#include "playback/PlayerState.h"
#include "playback/RadioWork.h"
#include "support/HttpServer.h"
#include "support/Icecast.h"
#include "support/QtPrinters.h"
#include "support/ShellFixture.h"
#include "views/CompactForm.h"
#include "views/InfoForm.h"

using namespace Qt::StringLiterals;

namespace {

// The play states that WaitFor compares with the media player control's playState(); the tests
// compare with a bare 0 where a start has failed and nothing plays.
constexpr int kPlaying = 3;
constexpr int kPaused = 2;

// Spins the event loop until done() holds; the deadline only ends a hung test.
bool WaitFor(const std::function<bool()>& done) {
    // Two minutes in all. done is checked before the deadline, so a condition that already holds
    // returns true at once, and false comes only when the deadline passes with done still false.
    const QDeadlineTimer deadline(120000);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        // Each pass waits at most 20 ms for events, so done is checked again at least that often
        // even when nothing arrives.
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

// What an arrow key does to a slider.
void PressKey(QSlider& slider, Qt::Key key) {
    // Unlike setValue, triggerAction counts as a slider action, which the percent caption in the
    // slider test relies on. Any key other than Key_Up steps down; with a single step of one, 52
    // becomes 53.
    slider.triggerAction(key == Qt::Key_Up ? QAbstractSlider::SliderSingleStepAdd
                                           : QAbstractSlider::SliderSingleStepSub);
}

// A mouse release from a device of the test's own: the application's default device would
// outlive the application at exit.
void ReleaseMouse(QWidget& target) {
    // The device lives on the stack only for this call; sendEvent delivers synchronously, so the
    // event never outlives it.
    const QPointingDevice mouse(u"test mouse"_s, 2, QInputDevice::DeviceType::Mouse,
                                QPointingDevice::PointerType::Generic,
                                QInputDevice::Capability::Position, 1, 3);
    // The release lands at the widget's centre, with the same point mapped to screen coordinates
    // for the global position.
    const QPointF inside(target.width() / 2.0, target.height() / 2.0);
    QMouseEvent release(QEvent::MouseButtonRelease, inside, target.mapToGlobal(inside),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier, &mouse);
    QApplication::sendEvent(&target, &release);
}

// Matches only an icon that shares its data with the one PlayIndicatorIcon returns for kind; an
// icon with the same pixels built separately would not match.
bool ShowsIcon(const QIcon& icon, TPlayIcon kind) {
    return icon.cacheKey() == PlayIndicatorIcon(kind).cacheKey();
}

// The same identity test for pixmaps: the shown picture must be a copy of the expected one, not
// merely look like it.
bool SamePicture(const QPixmap& shown, const QPixmap& expected) {
    return shown.cacheKey() == expected.cacheKey();
}

// One Icecast server serves the whole suite; each test gets fresh windows and a fresh four-station
// list.
class PlaybackTest : public ShellTest {
protected:
    static void SetUpTestSuite() {
        ShellApplication();
        // Created once after the shell application; whether it runs is checked in each SetUp, so a
        // failed start fails every test with the server's own error.
        server_ = std::make_unique<Icecast>();
    }
    static void TearDownTestSuite() { server_.reset(); }

    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_TRUE(server_->IsRunning()) << server_->Error().toStdString();
        // Written before the windows are created, so they start with these settings.
        WriteHomeFile(u"settings.ini"_s,
                      "[Main]\r\nDownloadStations=0\r\nShowBalloons=0\r\nCheckUpdates=0\r\n");
        CreateWindows(Arguments());
        ShowMainWindow();
        // Three stations of the first country and one of the second: the live one first.
        const QString dead = u"http://127.0.0.1:"_s + QString::number(UnusedLocalPort());
        // Entries are name=address¦…¦…¦; Соседка has 1 in the second field and lands in the second
        // country group, giving group headers "(3)" and "(1)".
        const QString list = u"Тест Волна="_s + LiveUrl() + u"¦0¦0¦\r\nМёртвая="_s + dead +
                             u"/a¦0¦0¦\r\nТретья="_s + dead + u"/b¦0¦0¦\r\nСоседка="_s + dead +
                             u"/c¦1¦0¦\r\n"_s;
        WriteHomeFile(u"Stations.dat"_s, list.toUtf8());
        Form().Catalogue->LoadStationList(TestHome() + u"Stations.dat"_s, true);
        // The four stations plus the six command items the list always holds.
        ASSERT_EQ(Form().sListView1->ItemCount(), 4 + 6);
    }

    // PipelineTest and VolumeTest override this to pass -dx, which switches the windows to the
    // pipeline engine.
    virtual QStringList Arguments() const { return {}; }

    TForm1& Form() { return *windows_->Form1; }
    WindowsMediaPlayer& Wmp() { return *Form().WMP; }
    static QString LiveUrl() { return server_->Url(u"/m.mp3"_s); }

    // Selects the row and calls the window's double-click handler directly; no mouse event is
    // involved.
    void DoubleClick(TsListView* list, int index) {
        list->SetSelected(index);
        Form().sListView1DblClick(list);
    }

    void StartLiveStation() {
        DoubleClick(Form().sListView1, 0);
        ASSERT_TRUE(WaitFor([&] { return Wmp().playState() == kPlaying; }));
    }

    static std::unique_ptr<Icecast> server_;
};

// The static member's definition; the suite's SetUpTestSuite and TearDownTestSuite create and drop
// the server.
std::unique_ptr<Icecast> PlaybackTest::server_;

TEST_F(PlaybackTest, DoubleClickStartConnectsBuffersAndShowsTheStation) {
    const QString title = u"Исполнитель - Песня"_s;
    ASSERT_TRUE(server_->SetTitle(u"/m.mp3"_s, title.toUtf8()));
    // Stays true if Buffering never fires; bufferingEvents is checked separately for that case.
    bool armedWhenBuffering = true;
    int bufferingEvents = 0;
    // Runs after the window's own handler of the event.
    QObject::connect(&Wmp(), &WindowsMediaPlayer::Buffering, &Wmp(), [&] {
        // Post-increment: only the first Buffering signal sees 0 and records whether the connect
        // timeout was still armed.
        if (bufferingEvents++ == 0) {
            armedWhenBuffering = Form().TimerAutoDelete->Enabled();
        }
    });

    DoubleClick(Form().sListView1, 0);
    EXPECT_EQ(Form().Panel1->text(), u"Соединение с радиостанцией..."_s);
    EXPECT_TRUE(Form().TimerAutoDelete->Enabled());
    EXPECT_TRUE(Form().Timer1->Enabled());
    EXPECT_EQ(Wmp().URL(), LiveUrl());
    EXPECT_EQ(CurrentStationName, u"Тест Волна"_s);
    EXPECT_EQ(CurrentStationList, Form().sListView1);
    EXPECT_EQ(Form().JvTrayIcon1->toolTip(), u"Volnar - Тест Волна"_s);
    EXPECT_EQ(Form().N6->text(), u"Приостановить"_s);
    EXPECT_EQ(CompactF->ImagePlayAndPause->Hint(), u"Приостановить"_s);
    EXPECT_TRUE(SamePicture(CompactF->ImagePlayAndPause->Picture(), CompactF->iPause));

    // Records each distinct status text in order, starting with the connecting text; the joined
    // list is printed if the wait fails.
    QStringList seen{Form().Panel1->text()};
    bool waitIconWhileBuffering = false;
    const QString expected = u"Тест Волна :: 128 kbps"_s;
    ASSERT_TRUE(WaitFor([&] {
        const QString text = Form().Panel1->text();
        if (text != seen.last()) {
            seen << text;
        }
        if (text.startsWith(u"Буферизация"_s)) {
            // |= keeps the flag once both the window and tray icons showed the wait icon at any
            // buffering moment.
            waitIconWhileBuffering |= ShowsIcon(QApplication::windowIcon(), TPlayIcon::Wait) &&
                                      ShowsIcon(Form().JvTrayIcon1->icon(), TPlayIcon::Wait);
        }
        return text == expected;
    })) << seen.join(u" | "_s).toStdString();

    // Matches texts such as "Буферизация...45%". indexOf returns -1 when none matched; at least 1
    // means one came after the connecting text at position 0.
    const QRegularExpression buffering(u"^Буферизация\\.\\.\\.\\d{1,3}%$"_s);
    EXPECT_GE(seen.indexOf(buffering), 1) << seen.join(u" | "_s).toStdString();
    EXPECT_TRUE(waitIconWhileBuffering);
    EXPECT_GE(bufferingEvents, 1);
    EXPECT_FALSE(armedWhenBuffering) << "the buffering event disarms the connect timeout";
    EXPECT_FALSE(Form().TimerAutoDelete->Enabled());

    EXPECT_EQ(Form().Panel1->toolTip(), title);
    EXPECT_EQ(Form().windowIconText(), u"Тест Волна - Volnar"_s);
    EXPECT_EQ(Form().windowTitle(), u"Volnar"_s);
    EXPECT_EQ(Form().Image1->Hint(), u"Приостановить"_s);
    EXPECT_EQ(CurrentStreamUrl, LiveUrl());
    EXPECT_EQ(InfoF->lStationName->text(), u"Тест Волна"_s);
    EXPECT_EQ(InfoF->lStationDiscreption->text(), title);
    EXPECT_TRUE(IsPlaying());
    // The indicator timer puts the playing icon back once the station plays.
    EXPECT_TRUE(WaitFor([&] {
        return ShowsIcon(QApplication::windowIcon(), TPlayIcon::Play) &&
               ShowsIcon(Form().JvTrayIcon1->icon(), TPlayIcon::Play);
    }));
}

TEST_F(PlaybackTest, PauseAndResumeFromTheButtonTheTrayMenuAndTheTrayIcon) {
    StartLiveStation();
    struct Step {
        const char* what;
        std::function<void()> act;
        bool playing;
    };
    // Each step names the state it should leave: starting from playing, the controls alternate
    // pause and resume, and the last step leaves playback paused, which the check after the loop
    // relies on.
    const Step steps[] = {
        {"button", [&] { Form().Image1->click(); }, false},
        {"tray menu item", [&] { Form().N6->trigger(); }, true},
        {"tray icon click", [&] { Q_EMIT Form().JvTrayIcon1->activated(QSystemTrayIcon::Trigger); },
         false},
        {"tray icon click", [&] { Q_EMIT Form().JvTrayIcon1->activated(QSystemTrayIcon::Trigger); },
         true},
        {"button", [&] { Form().Image1->click(); }, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        // The controls offer the opposite action: "Приостановить" while playing, "Воспроизвести"
        // while paused.
        const QString offer = step.playing ? u"Приостановить"_s : u"Воспроизвести"_s;
        EXPECT_TRUE(
            WaitFor([&] { return Wmp().playState() == (step.playing ? kPlaying : kPaused); }));
        EXPECT_EQ(Form().Image1->Hint(), offer);
        EXPECT_EQ(Form().N6->text(), offer);
        EXPECT_EQ(CompactF->ImagePlayAndPause->Hint(), offer);
        EXPECT_TRUE(SamePicture(CompactF->ImagePlayAndPause->Picture(),
                                step.playing ? CompactF->iPause : CompactF->iPlay));
        // Timer1 runs only while playing.
        EXPECT_EQ(Form().Timer1->Enabled(), step.playing);
        const TPlayIcon icon = step.playing ? TPlayIcon::Play : TPlayIcon::Pause;
        EXPECT_TRUE(ShowsIcon(QApplication::windowIcon(), icon));
        EXPECT_TRUE(ShowsIcon(Form().JvTrayIcon1->icon(), icon));
    }
    // Only the left button toggles.
    Q_EMIT Form().JvTrayIcon1->activated(QSystemTrayIcon::Context);
    Q_EMIT Form().JvTrayIcon1->activated(QSystemTrayIcon::MiddleClick);
    // One pass of the loop lets any posted reaction run before the state is read; playback must
    // still be paused.
    QApplication::processEvents();
    EXPECT_EQ(Wmp().playState(), kPaused);
    EXPECT_EQ(Form().Image1->Hint(), u"Воспроизвести"_s);
}

TEST_F(PlaybackTest, TrayClickWaitsForTheDoubleClickIntervalAndADoubleClickOnlyShowsTheWindow) {
    StartLiveStation();
    Form().hide();
    // The first click of a double click arrives as a click of its own.
    Q_EMIT Form().JvTrayIcon1->activated(QSystemTrayIcon::Trigger);
    // A single click neither shows the window nor toggles at once; it waits out the double-click
    // interval.
    EXPECT_FALSE(Form().isVisible());
    Q_EMIT Form().JvTrayIcon1->activated(QSystemTrayIcon::DoubleClick);
    EXPECT_TRUE(Form().isVisible());
    // Well past the interval in which the first click waited: it never acts.
    const QDeadlineTimer past(2 * QApplication::doubleClickInterval());
    WaitFor([&] { return past.hasExpired(); });
    EXPECT_EQ(Wmp().playState(), kPlaying);
    EXPECT_EQ(Form().Image1->Hint(), u"Приостановить"_s);

    // A click that no second click follows acts once its interval is over, not before.
    Q_EMIT Form().JvTrayIcon1->activated(QSystemTrayIcon::Trigger);
    // Read right after the click: the deferred toggle has not run yet, so the hint still offers
    // pause.
    EXPECT_EQ(Form().Image1->Hint(), u"Приостановить"_s);
    EXPECT_TRUE(WaitFor([&] { return Wmp().playState() == kPaused; }));
    EXPECT_EQ(Form().Image1->Hint(), u"Воспроизвести"_s);
}

TEST_F(PlaybackTest, PlayButtonBeforeAnythingPlayedStartsTheFirstStation) {
    // A tray click with nothing played yet goes to the compact view, it starts nothing.
    Q_EMIT Form().JvTrayIcon1->activated(QSystemTrayIcon::Trigger);
    ASSERT_TRUE(WaitFor([] { return CompactF->isVisible(); }));
    // An empty URL shows the tray click started nothing.
    EXPECT_TRUE(Wmp().URL().isEmpty());

    TModalWatcher watcher;
    Form().Image1->click();
    // The address is set before the click returns; only the notice and the playing state are
    // waited for.
    EXPECT_EQ(Wmp().URL(), LiveUrl());
    ASSERT_TRUE(WaitFor([&] { return !watcher.Seen().empty(); }));
    EXPECT_EQ(watcher.Seen().front().Title, u"Volnar"_s);
    EXPECT_EQ(watcher.Seen().front().Text, u"Сейчас играет: Тест Волна"_s);
    EXPECT_EQ(Form().JvTrayIcon1->toolTip(), u"Volnar - Тест Волна"_s);
    EXPECT_EQ(Form().N6->text(), u"Приостановить"_s);
    ASSERT_TRUE(WaitFor([&] { return Wmp().playState() == kPlaying; }));
    EXPECT_EQ(CurrentStreamUrl, LiveUrl());
    // Not a double-click start: no connect timeout.
    EXPECT_FALSE(Form().TimerAutoDelete->Enabled());
}

TEST_F(PlaybackTest, RandomStationIsNeverACommandItemNorOneWithoutAddress) {
    TsListView& list = *Form().sListView1;
    // Item 2 is Третья, the only station with an address left after the deletions below.
    const QString only = list.Item(2).Caption;
    const QString address = list.Item(2).SubItems.front();
    // Left: one station without an address, one with, and the six command items.
    list.DeleteItem(3);
    list.DeleteItem(1);
    list.DeleteItem(0);
    list.AddItem(TListItem{u"Без адреса"_s, {QString()}, 0, 0});

    TModalWatcher watcher;
    // Twenty draws, each of which must pick the one station with an address, never a command item
    // or the address-less one.
    for (int draw = 0; draw < 20; ++draw) {
        PlayRandomStation(false);
        ASSERT_EQ(Wmp().URL(), address);
    }
    EXPECT_TRUE(watcher.Seen().empty());
    EXPECT_EQ(Form().JvTrayIcon1->toolTip(), u"Volnar - "_s + only);
    EXPECT_FALSE(Form().TimerAutoDelete->Enabled());

    Form().N10->trigger();
    ASSERT_TRUE(WaitFor([&] { return !watcher.Seen().empty(); }));
    EXPECT_EQ(watcher.Seen().front().Text, u"Сейчас играет: "_s + only);

    // With only command items and an address-less station left nothing starts.
    list.DeleteItemsIf([&](const TListItem& item) { return item.Caption == only; });
    // Cleared so that any start would show as a non-empty URL.
    Wmp().setURL(QString());
    PlayRandomStation(true);
    QApplication::processEvents();
    EXPECT_TRUE(Wmp().URL().isEmpty());
    // Still only the notice from the N10 start: the last draw started nothing and showed nothing.
    EXPECT_EQ(watcher.Seen().size(), 1u);
}

TEST_F(PlaybackTest, FailingAddressRemovesTheStartedStationForThisRunOnly) {
    const QString country = Form().Catalogue->CountryGroupNames.at(0);
    // The header counts the group's stations: "(3)" before; after removals for the run it reads
    // shown/total, as "(2/3)".
    EXPECT_EQ(Form().sListView1->Group(0).Header, country + u" (3)"_s);
    // Row 1 is Мёртвая, whose address on the unused port fails.
    DoubleClick(Form().sListView1, 1);
    ASSERT_TRUE(WaitFor([&] { return Form().sListView1->ItemCount() == 3 + 6; }));
    EXPECT_EQ(Wmp().playState(), 0);
    for (int i = 0; i < Form().sListView1->ItemCount(); ++i) {
        EXPECT_NE(Form().sListView1->Item(i).Caption, u"Мёртвая"_s);
    }
    EXPECT_EQ(Form().sListView1->Group(0).Header, country + u" (2/3)"_s);
    EXPECT_EQ(Form().sListView1->Group(1).Header.endsWith(u" (1)"_s), true);
    // The removal lasts for this run only: nothing is written to HideStations.ini.
    EXPECT_TRUE(ReadHomeFile(u"HideStations.ini"_s).isEmpty());
    // The connect timeout goes on: it records the station when it fires.
    EXPECT_TRUE(Form().TimerAutoDelete->Enabled());

    // A later start that is not a double-click fails without taking a station with it.
    PlayStream(Form().sListView1->Item(1).SubItems.front());
    ASSERT_TRUE(
        WaitFor([&] { return Wmp().playState() == 0 && !Wmp().errorDescription().isEmpty(); }));
    // Lets any reaction to the failure run before the list is counted, so a removal would show.
    QApplication::processEvents();
    EXPECT_EQ(Form().sListView1->ItemCount(), 3 + 6);

    // The same from the favourites: the station's entry in the main list goes, by name.
    Form().lvFavorites->AddItem(
        TListItem{u"Третья"_s, {Form().sListView1->Item(1).SubItems}, 0, 0});
    DoubleClick(Form().lvFavorites, 0);
    ASSERT_TRUE(WaitFor([&] { return Form().sListView1->ItemCount() == 2 + 6; }));
    EXPECT_EQ(Form().sListView1->Group(0).Header, country + u" (1/3)"_s);
    // The favourite itself stays listed.
    EXPECT_EQ(Form().lvFavorites->ItemCount(), 1);
}

class PipelineTest : public PlaybackTest {
protected:
    QStringList Arguments() const override { return {u"-dx"_s}; }
};

TEST_F(PipelineTest, DoubleClickStartReportsThroughThePipelineAsTheControlDoes) {
    ASSERT_TRUE(server_->SetTitle(u"/m.mp3"_s, "Исполнитель - Песня"_ba));
    // The double-click returns before the stream opens, so the connecting text and the armed
    // connect timeout are read at once.
    DoubleClick(Form().sListView1, 0);
    // The stream opens on the output's worker: the double-click returned at once.
    EXPECT_EQ(Form().Panel1->text(), u"Соединение с радиостанцией..."_s);
    EXPECT_TRUE(Form().TimerAutoDelete->Enabled());
    ASSERT_TRUE(WaitFor([] { return IsPlaying(); }));
    EXPECT_EQ(Wmp().URL(), QString()) << "the media player control stays out of it";
    EXPECT_FALSE(Form().TimerAutoDelete->Enabled()) << "playing disarms the connect timeout";
    EXPECT_EQ(Form().Panel1->text(), u"Тест Волна :: 128 kbps :: Stereo"_s);
    EXPECT_EQ(CurrentStreamUrl, LiveUrl());
    EXPECT_TRUE(Form().Panel1->toolTip().contains(u"Песня"_s))
        << Form().Panel1->toolTip().toStdString();
    EXPECT_EQ(Form().windowIconText(), u"Тест Волна - Volnar"_s);
    EXPECT_EQ(Form().N6->text(), u"Приостановить"_s);

    // Pause takes effect before the click returns; resume is waited for.
    Form().Image1->click();
    EXPECT_FALSE(IsPlaying());
    EXPECT_EQ(Form().N6->text(), u"Воспроизвести"_s);
    Form().Image1->click();
    EXPECT_TRUE(WaitFor([] { return IsPlaying(); }));

    // A failing address stops the old run, takes its station out for this run and shows the
    // stopped state everywhere.
    DoubleClick(Form().sListView1, 1);
    ASSERT_TRUE(WaitFor([&] { return Form().sListView1->ItemCount() == 3 + 6; }));
    EXPECT_FALSE(IsPlaying());
    EXPECT_EQ(Form().Player().Engine().State(), TPlayerState::Failed);
    EXPECT_EQ(Form().Panel1->text(), u"Остановлено"_s);
    EXPECT_EQ(Form().N6->text(), u"Воспроизвести"_s);
    EXPECT_EQ(Form().JvTrayIcon1->toolTip(), u"Volnar"_s);
    EXPECT_TRUE(ShowsIcon(Form().JvTrayIcon1->icon(), TPlayIcon::Idle));
}

// Mute and unmute on the two volume scales of the two engines.
struct VolumeCase {
    const char* name;
    QStringList arguments;
    // The range the main volume slider should have on that engine, and a level inside it to mute
    // from and return to.
    int minimum;
    int maximum;
    int level;
};

class VolumeTest : public PlaybackTest, public ::testing::WithParamInterface<VolumeCase> {
protected:
    QStringList Arguments() const override { return GetParam().arguments; }
};

TEST_P(VolumeTest, MuteGoesToTheMinimumAndBackAndAVolumeChangeUnmutes) {
    const VolumeCase& c = GetParam();
    QSlider& slider = *Form().TrackBar1;
    ASSERT_EQ(slider.minimum(), c.minimum);
    ASSERT_EQ(slider.maximum(), c.maximum);
    // Only the control's scale starts at 0; on that engine the volume is read from the media
    // player control's settings, otherwise from the pipeline engine.
    const bool control = c.minimum == 0;
    slider.setValue(c.level);
    EXPECT_EQ(control ? Wmp().settings.volume() : Form().Player().Engine().Volume(), c.level);

    // Muting moves both the main and the compact slider to their minimum, for example from 70 to 0
    // or from -1200 to -5000.
    Form().Image6->click();
    EXPECT_TRUE(Form().Mute->isChecked());
    EXPECT_EQ(slider.value(), c.minimum);
    EXPECT_EQ(CompactF->sTrackBar1->value(), CompactF->sTrackBar1->minimum());
    EXPECT_EQ(control ? Wmp().settings.volume() : Form().Player().Engine().Volume(), c.minimum);
    Form().Mute->trigger();  // the menu item toggles itself
    EXPECT_FALSE(Form().Mute->isChecked());
    EXPECT_EQ(slider.value(), c.level);
    EXPECT_EQ(control ? Wmp().settings.volume() : Form().Player().Engine().Volume(), c.level);

    // A change while muted unmutes and stays where it was put; the next mute saves it.
    Form().Mute->trigger();
    ASSERT_TRUE(Form().Mute->isChecked());
    // One step up from the minimum, for example -5000 to just above it, both unmutes and becomes
    // the level the next mute saves.
    PressKey(slider, Qt::Key_Up);
    const int moved = slider.value();
    EXPECT_GT(moved, c.minimum);
    EXPECT_FALSE(Form().Mute->isChecked());
    Form().Image6->click();
    // Mute saves the moved level and unmute restores it, not the older c.level.
    Form().Image6->click();
    EXPECT_EQ(slider.value(), moved);
}

INSTANTIATE_TEST_SUITE_P(Scales, VolumeTest,
                         ::testing::Values(VolumeCase{"control", {}, 0, 100, 70},
                                           VolumeCase{"pipeline", {u"-dx"_s}, -5000, 0, -1200}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlaybackTest, MuteWithTheCompactViewShowingSavesTheCompactLevel) {
    Form().TrackBar1->setValue(70);
    CompactF->show();
    CompactF->sTrackBar1->setValue(40);
    // With the compact view shown, mute saves its slider's 40 rather than the main slider's 70,
    // and unmute sets both sliders to 40.
    Form().Image6->click();
    Form().Image6->click();
    EXPECT_EQ(Form().TrackBar1->value(), 40);
    EXPECT_EQ(CompactF->sTrackBar1->value(), 40);
    CompactF->hide();
}

TEST_F(PlaybackTest, MuteSilencesTheEngineWhenTheMainSliderIsAlreadyAtItsMinimum) {
    // The compact view's slider set the level while the main slider sat at 0.
    Form().TrackBar1->setValue(0);
    CompactF->show();
    CompactF->sTrackBar1->setValue(60);
    // Called by hand after setValue so the compact slider's level of 60 reaches the engine, as the
    // ASSERT below checks.
    CompactF->sTrackBar1Changed();
    ASSERT_EQ(Form().Player().Engine().Volume(), 60);
    CompactF->imVolumeClick();
    EXPECT_TRUE(Form().Mute->isChecked());
    // Mute must still silence the engine even though the main slider was already at its minimum of
    // 0.
    EXPECT_EQ(Form().Player().Engine().Volume(), 0);
    CompactF->imVolumeClick();
    EXPECT_EQ(Form().Player().Engine().Volume(), 60);
    CompactF->hide();
}

TEST_F(PlaybackTest, MovingTheSliderShowsThePercentUntilTheMouseIsReleased) {
    QSlider& slider = *Form().TrackBar1;
    struct Move {
        int from;
        Qt::Key key;
        const char* caption;
    };
    // Each move sets the starting value first; going down by one from 1 gives 0%.
    const Move moves[] = {
        {52, Qt::Key_Up, "Volnar :: Громкость 53%"},
        {58, Qt::Key_Up, "Volnar :: Громкость 59%"},
        {1, Qt::Key_Down, "Volnar :: Громкость 0%"},
    };
    // Set by the program rather than by a slider action, so the title stays plain.
    slider.setValue(20);
    EXPECT_EQ(Form().windowTitle(), u"Volnar"_s) << "a change by the program shows nothing";
    for (const Move& move : moves) {
        slider.setValue(move.from);
        PressKey(slider, move.key);
        EXPECT_EQ(Form().windowTitle(), QString::fromUtf8(move.caption));
    }
    // Releasing the mouse on the slider ends the display and restores the plain title.
    ReleaseMouse(slider);
    EXPECT_EQ(Form().windowTitle(), u"Volnar"_s);
}

}  // namespace
