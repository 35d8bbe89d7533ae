// The program's entry steps: the application object, the single-instance guard, the five windows
// in their order, the message loop and the ordered end.
#pragma once

#include <QApplication>
#include <QStringList>
#include <memory>

class TForm1;
class TSettingsF;
class TFindedStationsF;
class TCompactF;
class TInfoF;

// The application object. A failure that no handler deals with ends in the default error report
// and the program goes on.
class TVolnarApplication : public QApplication {
    Q_OBJECT
public:
    TVolnarApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

// The five windows, created in their fixed order and destroyed in the reverse one: the settings
// dialog saves the settings while the main window still exists, and the main window goes last.
class TMainWindows {
public:
    // arguments: the command line without the program's own name. With othersAfterShow the
    // main window alone is created here and the other four by ShowMainWindow, so that the first
    // sight of the program waits for nothing it does not show.
    explicit TMainWindows(const QStringList& arguments, bool othersAfterShow = false);
    ~TMainWindows();

    TMainWindows(const TMainWindows&) = delete;
    TMainWindows& operator=(const TMainWindows&) = delete;

    std::unique_ptr<TForm1> Form1;
    std::unique_ptr<TSettingsF> SettingsF;
    std::unique_ptr<TFindedStationsF> FindedStationsF;
    std::unique_ptr<TCompactF> CompactF;
    std::unique_ptr<TInfoF> InfoF;

    // Shows the main window, whose start-up sequence then runs from the event loop, and creates
    // the other four windows if they do not exist yet, before any event can reach them.
    void ShowMainWindow();

private:
    void CreateOtherWindows();
};

// Sets the application's title and icon and its life apart from its windows.
void SetUpApplication(QApplication& app);

// The entry after the application object exists: the guard, the windows, the first showing, the
// message loop, the ordered end. Returns the exit code.
int RunVolnar(QApplication& app);
