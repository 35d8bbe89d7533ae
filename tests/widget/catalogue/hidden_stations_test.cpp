// Hidden stations on the real main window: the connect timeout that hides a station, and the
// restore command with its restart script.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>

#include "app/MainForm.h"
#include "catalogue/HiddenStations.h"
#include "catalogue/RestoreHiddenStations.h"
#include "catalogue/StationListView.h"
#include "catalogue/StationWork.h"
#include "platform/os/SingleInstance.h"
#include "platform/wmp/WindowsMediaPlayer.h"
#include "playback/PlayerState.h"
#include "support/HttpServer.h"
#include "support/QtPrinters.h"
#include "support/ShellFixture.h"

using namespace Qt::StringLiterals;

namespace {

// Spins the event loop until done() holds; the limit only ends a hung test.
bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 6000 && !done(); ++i) {
        QEventLoop pause;
        QTimer::singleShot(10, &pause, &QEventLoop::quit);
        pause.exec();
    }
    return done();
}

// Runs action inside the application's event loop, as a double-click handler runs. Returns the
// loop's exit code: 0 when the action ended the program, 99 when the program went on.
int RunInEventLoop(const std::function<void()>& action) {
    QTimer goOn;
    goOn.setSingleShot(true);
    QObject::connect(&goOn, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    QTimer::singleShot(0, [&] {
        action();
        goOn.start(0);
    });
    return QApplication::exec();
}

QStringList Captions(const TsListView& list) {
    QStringList captions;
    for (int i = 0; i < list.ItemCount(); ++i) {
        captions << list.Item(i).Caption;
    }
    return captions;
}

QStringList Headers(const TsListView& list) {
    QStringList headers;
    for (int g = 0; g < list.GroupCount(); ++g) {
        headers << list.Group(g).Header;
    }
    return headers;
}

class HiddenStationsTest : public ShellTest {
protected:
    TForm1& Form() { return *windows_->Form1; }

    void Start(const QByteArray& settings) {
        WriteHomeFile(u"settings.ini"_s, settings);
        CreateWindows();
        ShowMainWindow();
    }

    // Starts the station the way a double-click does for the timeout: names it and arms it.
    void Arm(TsListView* list, const QString& name) {
        CurrentStationList = list;
        CurrentStationName = name;
        CurrentStationIndex = static_cast<int>(Captions(*list).indexOf(name));
        Form().TimerAutoDelete->SetEnabled(false);
        Form().TimerAutoDelete->SetEnabled(true);
    }
};

TEST_F(HiddenStationsTest, TimeoutStopsReportsRemovesAndRecordsTheStationOnce) {
    // 96 Russian stations, as in the built-in catalogue, one of them with quotes and a dollar.
    const QString name = u"Радио \"Ретро\" 'FM' $1"_s;
    QStringList lines;
    for (int i = 0; i < 95; ++i) {
        lines << u"Станция %1=http://127.0.0.1:9/%1¦0¦0¦"_s.arg(i);
    }
    lines.insert(40, name + u"=http://127.0.0.1:9/retro¦0¦0¦"_s);
    lines << u"Киев=http://127.0.0.1:9/kiev¦1¦0¦"_s;
    WriteHomeFile(u"Stations.dat"_s, (lines.join(u"\r\n"_s) + u"\r\n"_s).toUtf8());
    WriteHomeFile(u"HideStations.ini"_s, "Other\r\n");
    Start("[Main]\r\nShowBalloons=0\r\nDownloadStations=0\r\n");
    TForm1& form = Form();
    form.Catalogue->LoadStationList(TestHome() + u"Stations.dat"_s, true);
    ASSERT_EQ(form.sListView1->Group(0).Header, u"Россия (96)"_s);
    form.lvFavorites->AddItem({name, {u"http://127.0.0.1:9/retro"_s}, 0, 0});

    // A station that never answers: the control is still connecting when the time is up.
    HttpServer server;
    ASSERT_TRUE(server.IsRunning());
    // The window's own control where the build has the engine, otherwise one as it places it.
    WindowsMediaPlayer* control =
        form.findChild<WindowsMediaPlayer*>(u"WMP"_s, Qt::FindDirectChildrenOnly);
    if (control == nullptr) {
        control = new WindowsMediaPlayer(&form);
        control->setObjectName(u"WMP"_s);
    }
    control->setURL(server.Url(u"/fault/hang"_s));
    ASSERT_NE(control->playState(), 1);
    form.TimerAutoDelete->SetInterval(20);

    const QString title = u"Радиостанция \"Радио \"Ретро\" 'FM' $1\" скрыта"_s;
    const QString text =
        u"Не удалось подключиться к радиостанции \"Радио \"Ретро\" 'FM' $1\", она была удалена из списка."_s;
    const QByteArray recorded = "Other\r\n" + name.toUtf8() + "\r\n";
    const QStringList headersBefore = Headers(*form.sListView1);
    TModalWatcher watcher;

    Arm(form.sListView1, name);
    ASSERT_TRUE(
        WaitFor([&] { return !watcher.Seen().empty() && !form.TimerAutoDelete->Enabled(); }));

    EXPECT_EQ(control->playState(), 1);
    EXPECT_EQ(form.Panel1->text(), title);
    ASSERT_EQ(watcher.Seen().size(), 1u);
    EXPECT_EQ(watcher.Seen()[0].Title, title);
    EXPECT_EQ(watcher.Seen()[0].Text, text);
    EXPECT_EQ(watcher.Seen()[0].Icon, QMessageBox::Question);
    EXPECT_FALSE(Captions(*form.sListView1).contains(name));
    EXPECT_EQ(form.sListView1->ItemCount(), 96 + 6);
    EXPECT_EQ(ReadHomeFile(u"HideStations.ini"_s), recorded);
    QStringList headersAfter = headersBefore;
    headersAfter[0] = u"Россия (95/96)"_s;
    EXPECT_EQ(Headers(*form.sListView1), headersAfter);

    // The same station fails again, started from the favourites: told again, but the file, the
    // counts and the lists stay as they are.
    Arm(form.lvFavorites, name);
    ASSERT_TRUE(
        WaitFor([&] { return watcher.Seen().size() == 2 && !form.TimerAutoDelete->Enabled(); }));
    EXPECT_EQ(watcher.Seen()[1].Text, text);
    EXPECT_EQ(ReadHomeFile(u"HideStations.ini"_s), recorded);
    EXPECT_EQ(Headers(*form.sListView1), headersAfter);
    EXPECT_EQ(form.sListView1->ItemCount(), 96 + 6);
    EXPECT_EQ(Captions(*form.lvFavorites), QStringList{name});
}

TEST_F(HiddenStationsTest, EachHideCountsDownOnlyItsOwnGroup) {
    Start("[Main]\r\nDownloadStations=0\r\n");
    TForm1& form = Form();
    QStringList ukrainian;
    for (int i = 0; i < form.sListView1->ItemCount(); ++i) {
        if (form.sListView1->Item(i).GroupID == 1) {
            ukrainian << form.sListView1->Item(i).Caption;
        }
    }
    ASSERT_EQ(ukrainian.size(), 15);
    QStringList headers = Headers(*form.sListView1);
    ASSERT_EQ(headers[1], u"Украина (15)"_s);

    const struct {
        QString name;
        QString ukraineHeader;
    } steps[] = {
        {ukrainian[3], u"Украина (14/15)"_s},
        {ukrainian[4], u"Украина (13/15)"_s},
        // Only in the favourites, never in the station list: recorded, nobody counted down.
        {u"Нет в списке"_s, u"Украина (13/15)"_s},
    };
    QByteArray recorded;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name.toStdString());
        const int items = form.sListView1->ItemCount();
        Arm(form.lvFavorites, step.name);
        form.TimerAutoDeleteTimer();

        headers[1] = step.ukraineHeader;
        EXPECT_EQ(Headers(*form.sListView1), headers);
        recorded += step.name.toUtf8() + "\r\n";
        EXPECT_EQ(ReadHomeFile(u"HideStations.ini"_s), recorded);
        EXPECT_EQ(form.sListView1->ItemCount(), items - (step.name == u"Нет в списке"_s ? 0 : 1));
        EXPECT_FALSE(Captions(*form.sListView1).contains(step.name));
    }

    // The next start leaves them out, and counts them again.
    DestroyWindows();
    Start("[Main]\r\nDownloadStations=0\r\n");
    EXPECT_EQ(Form().sListView1->Group(1).Header, u"Украина (15)"_s);
    const QStringList captions = Captions(*Form().sListView1);
    EXPECT_FALSE(captions.contains(ukrainian[3]));
    EXPECT_FALSE(captions.contains(ukrainian[4]));
    EXPECT_TRUE(captions.contains(ukrainian[5]));
}

TEST_F(HiddenStationsTest, AStationThatCannotBeRecordedStillLeavesTheListAndTheUserHearsWhy) {
    ASSERT_TRUE(QDir().mkpath(TestHome() + u"HideStations.ini"_s));
    Start("[Main]\r\nDownloadStations=0\r\n");
    TForm1& form = Form();
    const QString name = form.sListView1->Item(0).Caption;
    TModalWatcher watcher;

    Arm(form.sListView1, name);
    form.TimerAutoDeleteTimer();

    EXPECT_FALSE(Captions(*form.sListView1).contains(name));
    EXPECT_FALSE(form.TimerAutoDelete->Enabled());
    ASSERT_EQ(watcher.Seen().size(), 1u);
    EXPECT_EQ(watcher.Seen()[0].Icon, QMessageBox::Critical);
    EXPECT_TRUE(watcher.Seen()[0].Text.contains(u"HideStations.ini"_s));
    QDir(TestHome() + u"HideStations.ini"_s).removeRecursively();
}

TEST_F(HiddenStationsTest, AZeroIntervalNeverHidesAnything) {
    Start("[Main]\r\nAutoDeleteTime=0\r\nDownloadStations=0\r\n");
    TForm1& form = Form();
    const QString name = form.sListView1->Item(0).Caption;
    const QString status = form.Panel1->text();

    Arm(form.sListView1, name);
    // A zero-interval Qt timer would fire at every pass of the loop.
    for (int i = 0; i < 20; ++i) {
        QApplication::processEvents();
    }

    EXPECT_TRUE(Captions(*form.sListView1).contains(name));
    EXPECT_FALSE(QFileInfo::exists(TestHome() + u"HideStations.ini"_s));
    EXPECT_EQ(form.Panel1->text(), status);
}

TEST_F(HiddenStationsTest, RestoreWithNothingHiddenSaysSoAndGoesOn) {
    Start("[Main]\r\nDownloadStations=0\r\n");
    TModalWatcher watcher;

    EXPECT_EQ(RunInEventLoop([] { RestoreHiddenStations(u"/nonexistent/volnar"_s); }), 99);

    ASSERT_EQ(watcher.Seen().size(), 1u);
    EXPECT_EQ(watcher.Seen()[0].Text,
              u"Восстановление радиостанций не требуется, ни одна радиостанция не скрыта."_s);
    EXPECT_EQ(watcher.Seen()[0].Title, u"Volnar"_s);
    EXPECT_EQ(watcher.Seen()[0].Icon, QMessageBox::NoIcon);
    EXPECT_FALSE(QFileInfo::exists(TestHome() + u"repair.bat"_s));
}

TEST_F(HiddenStationsTest, RestoreForgetsTheStationsEndsTheProgramAndStartsItAgain) {
    // The program in a folder whose name a shell would otherwise split and expand; it notes
    // where it was started and with how many arguments.
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString folder = root.filePath(u"it's my $HOME dir"_s);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString program = folder + u"/vol'nar $x"_s;
    const QString marker = root.filePath(u"started"_s);
    QFile fake(program);
    ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
    fake.write("#!/bin/sh\nprintf '%s\\n%s\\n' \"$(pwd)\" \"$#\" > '" + QFile::encodeName(marker) +
               "'\n");
    fake.close();
    ASSERT_TRUE(fake.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    WriteHomeFile(u"HideStations.ini"_s, "Some FM\r\n");
    Start("[Main]\r\nDownloadStations=0\r\n");
    TModalWatcher watcher;

    EXPECT_EQ(RunInEventLoop([&] { RestoreHiddenStations(program); }), 0);

    EXPECT_EQ(watcher.Texts(),
              QStringList{u"Радиостанции успешно восстановлены, программа будет перезапущена."_s});
    EXPECT_FALSE(QFileInfo::exists(TestHome() + u"HideStations.ini"_s));
    const auto quoted = [](const QString& path) {
        return "'" + QFile::encodeName(path).replace("'", "'\\''") + "'";
    };
    EXPECT_EQ(ReadHomeFile(u"repair.bat"_s), "cd " + quoted(folder + u'/') + " || exit 1\n" +
                                                 "flock " + quoted(InstanceLockPath(u"RezApp"_s)) +
                                                 " true\n" + "exec " + quoted(program) + "\n");

    ASSERT_TRUE(WaitFor([&] { return QFile(marker).size() > 0; }));
    QFile started(marker);
    ASSERT_TRUE(started.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(started.readAll()), folder + u"\n0\n"_s);
}

}  // namespace
