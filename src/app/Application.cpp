#include "app/Application.h"

#include <QMessageBox>
#include <QSessionManager>
#include <QTimer>
#include <exception>

#include "app/AccessibleWindows.h"
#include "app/EngineBindings.h"
#include "app/ErrorReport.h"
#include "app/LayoutCheck.h"
#include "app/MainForm.h"
#include "app/StartupTimes.h"
#include "app/TerminationSignals.h"
#include "catalogue/FindedStationsForm.h"
#include "catalogue/Pictures.h"
#include "platform/net/Download.h"
#include "platform/os/AtomicFile.h"
#include "platform/os/DisplayFlush.h"
#include "platform/os/ProgramFolder.h"
#include "platform/os/SingleInstance.h"
#include "playback/MediaControls.h"
#include "settings/SettingsForm.h"
#include "settings/Vars.h"
#include "views/CompactForm.h"
#include "views/InfoForm.h"

using namespace Qt::StringLiterals;

TVolnarApplication::TVolnarApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TVolnarApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        ShowErrorReport(QString::fromUtf8(error.what()));
    }
    return false;
}

TMainWindows::TMainWindows(const QStringList& arguments, bool othersAfterShow) {
    Form1 = std::make_unique<TForm1>(arguments);
    if (!othersAfterShow) {
        CreateOtherWindows();
    }
}

void TMainWindows::ShowMainWindow() {
    Form1->show();
    if (SettingsF == nullptr) {
        // The map request goes out before the other windows are built, and no event is handled
        // between the two: nothing can reach a window that does not exist yet.
        FlushDisplayRequests();
        CreateOtherWindows();
        StartupStamp("other-windows-created");
    }
}

void TMainWindows::CreateOtherWindows() {
    SettingsF = std::make_unique<TSettingsF>(*Form1);
    FindedStationsF = std::make_unique<TFindedStationsF>();
    CompactF = std::make_unique<TCompactF>(*Form1);
    InfoF = std::make_unique<TInfoF>();
}

TMainWindows::~TMainWindows() {
    InfoF.reset();
    CompactF.reset();
    FindedStationsF.reset();
    SettingsF.reset();
    Form1.reset();
}

void SetUpApplication(QApplication& app) {
    // No display name: Qt would append it to every window caption that does not end with it
    // ("Настройки — Volnar"), and the captions are the program's own texts.
    app.setApplicationName(ProductName);
    app.setApplicationVersion(ProductVersion);
    app.setWindowIcon(QIcon(UiPicture(u"app"_s)));
    // Hiding or closing windows never ends the program; only the exit command, a restart, the
    // end of an update, a termination signal or the end of the session do.
    app.setQuitOnLastWindowClosed(false);
    InstallAccessibleWindows();
    InstallLayoutCheckReport();
}

int RunVolnar(QApplication& app) {
    SetUpApplication(app);

    // Before any window exists, so that a second start creates, deletes and registers nothing.
    if (!AcquireInstanceLock(InstanceMutexName)) {
        QMessageBox box(QMessageBox::NoIcon, ProductName,
                        u"Программа "_s + ProductName + u" уже запущена на Вашем компьютере."_s,
                        QMessageBox::Ok);
        box.exec();
        return 0;
    }

    // With the lock held no other copy can be saving: what temporary files are left are of saves
    // a crash or a kill cut short.
    RemoveAtomicFileLeftovers(ProgramFolder());

    // An earlier run in the same process may have ended by a signal.
    ResumeTransfers();
    StartupStamp("instance-lock");

    // Before the windows, which own the pipeline engine's objects.
    BindEngine(app);
    StartupStamp("engine-bound");
    TMainWindows windows(QApplication::arguments().mid(1), true);
    StartupStamp("main-window-created");
    // Ends before the windows it reports on.
    TMediaControls mediaControls(*windows.Form1, *windows.Form1, *windows.Form1);

    // A transfer under way (the start-up's list, a request) gives up rather than delay the end.
    const auto end = [] {
        CancelTransfers();
        QCoreApplication::exit(0);
    };
    const TTerminationSignals terminationSignals(end);
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app,
                     [end](QSessionManager& /*manager*/) { end(); });

    // The loop's first action shows the main window, which runs the start-up sequence; the media
    // controls go on the session bus right after it, not before the window is up.
    QTimer::singleShot(0, windows.Form1.get(), [&windows] { windows.ShowMainWindow(); });
    QTimer::singleShot(0, &mediaControls, [&mediaControls] {
        mediaControls.Publish();
        StartupStamp("media-controls");
    });
    return app.exec();
}
