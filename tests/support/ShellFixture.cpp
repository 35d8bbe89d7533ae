#include "support/ShellFixture.h"

#include "app/EngineBindings.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

#include "app/MainForm.h"
#include "playback/PlayerState.h"

namespace {

QTemporaryDir& HomeDir() {
    static QTemporaryDir dir;
    return dir;
}

}  // namespace

QApplication& ShellApplication() {
    static QApplication* app = [] {
        const QString root = HomeDir().path();
        QDir(root).mkpath(QStringLiteral("home"));
        QDir(root).mkpath(QStringLiteral("runtime"));
        QFile::setPermissions(root + QStringLiteral("/runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("VOLNAR_HOME", QFile::encodeName(root + QStringLiteral("/home")));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root + QStringLiteral("/runtime")));
        // No test reaches the real station directory; a test that wants one names its own.
        if (!qEnvironmentVariableIsSet("VOLNAR_DIRECTORY_HOST")) {
            qputenv("VOLNAR_DIRECTORY_HOST", QByteArray());
        }
        static int argc = 1;
        static char name[] = "volnar_test";
        static char* argv[] = {name, nullptr};
        // Never destroyed: at exit it would outlive Qt's own globals, among them the list of
        // input devices that the first synthesised mouse or key event registers.
        auto* application = new TVolnarApplication(argc, argv);
        SetUpApplication(*application);
        // As the program does: the pipeline engine reports to the Qt loop.
        BindEngine(*application);
        return application;
    }();
    return *app;
}

QString TestHome() {
    ShellApplication();
    return HomeDir().path() + QStringLiteral("/home/");
}

void ClearTestHome() {
    QDir home(TestHome());
    for (const QString& name : home.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        home.remove(name);
    }
}

void WriteHomeFile(const QString& name, const QByteArray& bytes) {
    QFile file(TestHome() + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

bool SpinUntil(const std::function<bool()>& done, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

void SpinFor(int milliseconds) {
    const QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired()) {
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
}

QByteArray ReadHomeFile(const QString& name) {
    QFile file(TestHome() + name);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll();
}

TModalWatcher::TModalWatcher() {
    ShellApplication();
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start(10);
}

TModalWatcher::~TModalWatcher() {
    timer_.stop();
}

QStringList TModalWatcher::Texts() const {
    QStringList texts;
    for (const TSeenMessage& message : seen_) {
        texts << message.Text;
    }
    return texts;
}

void TModalWatcher::Poll() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) {
        return;
    }
    // The box's text is shown by its label: rich when so set, or when Qt takes it for markup.
    const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    const bool rich = label != nullptr &&
                      (label->textFormat() == Qt::RichText ||
                       (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text())));
    seen_.push_back({box->windowTitle(), box->text(), box->icon(), rich});
    box->done(QMessageBox::Ok);
}

void ShellTest::SetUp() {
    ShellApplication();
    ClearTestHome();
    // The playback state is program-wide; each test starts as a fresh program would.
    PlayerBackend = TPlayerBackend::WMP;
    CurrentStreamUrl.clear();
    CurrentStationIndex = 0;
    CurrentStationName.clear();
    CurrentStationList = nullptr;
    CurrentStationAddress.clear();
    VolumeChangeUnmutes = true;
    VolumeBeforeMute = 0;
}

void ShellTest::TearDown() {
    DestroyWindows();
}

void ShellTest::CreateWindows(const QStringList& arguments) {
    windows_ = std::make_unique<TMainWindows>(arguments);
}

void ShellTest::ShowMainWindow() {
    windows_->Form1->show();
    // The start-up sequence runs from the event loop right after the window shows; once it has
    // begun, it has ended too (it runs within one event). The bound only stops a hang.
    for (int i = 0; i < 100'000 && !windows_->Form1->StartupDone(); ++i) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    QApplication::processEvents();
}

void ShellTest::DestroyWindows() {
    windows_.reset();
    QApplication::processEvents();
}
