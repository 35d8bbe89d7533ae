// Test support for the application shell: the application object, a program folder of the test's
// own, the five windows, and a watcher that answers the modal message boxes the program shows.
#pragma once

#include <gtest/gtest.h>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "app/Application.h"

// The application object of the test program, the program's own, created on first use with the
// program's title.
// Before that, VOLNAR_HOME and XDG_RUNTIME_DIR are pointed at a temporary folder of this test
// program, so no test ever touches the user's files or meets the user's running program.
QApplication& ShellApplication();

// The program folder of this test program (ends with '/').
QString TestHome();

// Empties the program folder: every test starts without settings, lists or batch files.
void ClearTestHome();

// Writes bytes into a file of the program folder.
void WriteHomeFile(const QString& name, const QByteArray& bytes);
// The bytes of a file of the program folder; empty when it does not exist.
QByteArray ReadHomeFile(const QString& name);

// Spins the application's event loop until done() holds; the deadline only ends a hung test.
bool SpinUntil(const std::function<bool()>& done, int timeoutMs = 120000);
// Spins the event loop for a while, to see that something does not happen.
void SpinFor(int milliseconds);

// One message box as the user saw it.
struct TSeenMessage {
    QString Title;
    QString Text;
    QMessageBox::Icon Icon = QMessageBox::NoIcon;
    bool RichText = false;  // whether the box rendered its text as markup
};

// While it lives, every modal message box that opens is recorded and closed with its default
// button, as a user would acknowledge it.
class TModalWatcher {
public:
    TModalWatcher();
    ~TModalWatcher();

    const std::vector<TSeenMessage>& Seen() const { return seen_; }
    QStringList Texts() const;

private:
    void Poll();

    QTimer timer_;
    std::vector<TSeenMessage> seen_;
};

// A test with a fresh program folder and the windows created as the program creates them.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Creates the five windows with the given command line, without showing them.
    void CreateWindows(const QStringList& arguments = {});
    // Shows the main window, which runs the start-up sequence once.
    void ShowMainWindow();
    // Destroys the windows in the program's order (the settings are saved on the way).
    void DestroyWindows();

    std::unique_ptr<TMainWindows> windows_;
};
