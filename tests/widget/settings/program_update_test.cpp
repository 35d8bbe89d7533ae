// The program update in the real main window against the local fault server: the check and its
// notifications, the offer, the download through a balloon click, the signature check, and the
// hand-over to update.bat, which runs the verified program (it writes a marker file).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QTimer>
#include <iostream>

#include "app/MainForm.h"
#include "catalogue/StationListView.h"
#include "platform/net/WebCopy.h"
#include "settings/NotificationTarget.h"
#include "settings/ProgramUpdate.h"
#include "settings/SettingsForm.h"
#include "settings/UpdateSignature.h"
#include "settings/UpdateState.h"
#include "support/DamagedInput.h"
#include "support/HttpServer.h"
#include "support/QtPrinters.h"
#include "support/ShellFixture.h"

using namespace Qt::StringLiterals;

namespace {

const QByteArray kProgram = "#!/bin/sh\necho ran > ran.marker\n";
const QString kProgramName = u"Volnar-1.6_linux.run"_s;

// Records the balloons instead of showing them: "title|text|kind|ms".
class TBalloonRecorder : public INotificationTarget {
public:
    explicit TBalloonRecorder(QWidget* owner) : owner_(owner) {}
    void ShowBalloon(const QString& title, const QString& text, QSystemTrayIcon::MessageIcon icon,
                     int milliseconds) override {
        Seen << title + u'|' + text + u'|' + QString::number(static_cast<int>(icon)) + u'|' +
                    QString::number(milliseconds);
    }
    bool HasTray() const override { return true; }
    void ShowStatusNotice(const QString& text, int milliseconds) override {
        Seen << u"status|"_s + text + u'|' + QString::number(milliseconds);
    }
    QWidget* MessageOwner() override { return owner_; }
    QStringList Seen;

private:
    QWidget* owner_;
};

// The program's balloon texts, with the tray's icon numbers (Critical 3, Information 1,
// NoIcon 0) for the kinds 1, 2 and 0.
const QString kNoServer = u"Ошибка обновления|Не удалось подключиться к серверу.|3|4000"_s;
const QString kForeign = u"Ошибка обновления|Не удалось проверить наличие обновлений.|3|6000"_s;
const QString kUpToDate = u"Обновления недоступны|Вы используете последнюю версию.|0|5000"_s;
const QString kOffer =
    u"Доступно обновление|Доступна новая версия 1.6\n\nКликните на это сообщение чтобы начать "
    u"загрузку.|1|10000"_s;
const QString kRejected =
    u"Ошибка обновления|Загруженный файл обновления не прошёл проверку подлинности и удалён. "
    u"Обновление не установлено.|3|6000"_s;

QByteArray Descriptor(const QByteArray& build, const QByteArray& signature, const QByteArray& name,
                      const QByteArray& head = "Volnar Update") {
    return head + "\r\n" + build + "\r\n1.6\r\n" + signature + "\r\n" + name + "\r\n";
}

class ProgramUpdateTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ASSERT_TRUE(server_.IsRunning());
        keys_ = MakeUpdateKeyPair();
        signature_ = SignUpdateBytes(kProgram, keys_.SecretKey);
        ASSERT_FALSE(signature_.isEmpty());
        ASSERT_TRUE(server_.AddFile(u"files/"_s + kProgramName, kProgram));
    }
    void TearDown() override {
        ActiveNotificationTarget = windows_ ? windows_->Form1.get() : nullptr;
        ShellTest::TearDown();
    }

    void Start(bool balloons = true, bool checkUpdates = true, bool key = true) {
        WriteHomeFile(
            u"settings.ini"_s,
            "[Main]\r\nDownloadStations=0\r\nShowBalloons=" + QByteArray(balloons ? "1" : "0") +
                "\r\nCheckUpdates=" + QByteArray(checkUpdates ? "1" : "0") +
                "\r\n[Server]\r\nUpdateHost=" + server_.BaseUrl().toUtf8() +
                "/\r\nUpdatePublicKey=" + (key ? keys_.PublicKey : QByteArray()) + "\r\n");
        CreateWindows();
        ShowMainWindow();
        ASSERT_TRUE(QSystemTrayIcon::supportsMessages());
        recorder_ = std::make_unique<TBalloonRecorder>(&Form());
        ActiveNotificationTarget = recorder_.get();
        connect_ = QObject::connect(Form().WebCopy1, &TWebCopy::OnCopyDone, [this] { ++done_; });
    }
    TForm1& Form() { return *windows_->Form1; }
    // The tray item "Проверить обновления", and the wait for its check to end.
    void CheckNow() {
        Form().N7->trigger();
        ASSERT_TRUE(SpinUntil([] { return !UpdateCheckRunning(); }));
    }

    void Serve(const QByteArray& descriptor) {
        ASSERT_TRUE(server_.AddFile(u"files/updates/Volnar.dat"_s, descriptor));
    }
    // Clicks a balloon and waits for a download it starts to end.
    void ClickBalloon() {
        const int before = done_;
        Q_EMIT Form().JvTrayIcon1->messageClicked();
        if (Form().WebCopy1->Busy()) {
            EXPECT_FALSE(Form().Panel1->isVisible());
            EXPECT_TRUE(Form().pbUpdate->isVisible());
            ASSERT_TRUE(SpinUntil([&] { return done_ > before; }));
        }
    }
    // The program folder's files but the settings.
    QStringList HomeFiles() const {
        QStringList files = QDir(TestHome()).entryList(QDir::Files | QDir::Hidden);
        files.removeAll(u"settings.ini"_s);
        return files;
    }

    HttpServer server_{QString(),
                       {u"--plugin"_s, QStringLiteral(VOLNAR_SOURCE_DIR) +
                                           u"/tests/widget/settings/update_routes.py"_s}};
    TUpdateKeyPair keys_;
    QByteArray signature_;
    std::unique_ptr<TBalloonRecorder> recorder_;
    QMetaObject::Connection connect_;
    int done_ = 0;
};

// One check and one balloon click per row; nothing but the vendor's signed file ever runs.
TEST_F(ProgramUpdateTest, ChecksAndDownloadsThatRunNothing) {
    Start();
    const QByteArray name = kProgramName.toUtf8();
    const QByteArray other = SignUpdateBytes(kProgram, MakeUpdateKeyPair().SecretKey);
    struct Row {
        const char* what;
        QByteArray descriptor;  // empty: none on the server
        QStringList balloons;
        bool offered;
        bool key = true;
        QByteArray served = kProgram;  // under /files/ + kProgramName
    };
    const Row rows[] = {
        {"no descriptor", {}, {kNoServer}, false},
        {"equal", Descriptor("91", signature_, name), {kUpToDate}, false},
        {"older", Descriptor("12", signature_, name), {kUpToDate}, false},
        {"foreign first line", Descriptor("92", signature_, name, "<html>"), {kForeign}, false},
        {"short", "Volnar Update\r\n92\r\n1.6\r\n", {kForeign}, false},
        {"build not an integer", Descriptor("92a", signature_, name), {kForeign}, false},
        {"parent path", Descriptor("92", signature_, "../x"), {kForeign}, false},
        {"absolute path", Descriptor("92", signature_, "/tmp/x"), {kForeign}, false},
        {"subfolder", Descriptor("92", signature_, "a/b"), {kForeign}, false},
        {"tampered file",
         Descriptor("92", signature_, name),
         {kOffer, kRejected},
         true,
         true,
         kProgram + "touch tampered.marker\n"},
        {"other key", Descriptor("92", other, name), {kOffer, kRejected}, true},
        {"no key", Descriptor("92", signature_, name), {kOffer, kRejected}, true, false},
        {"file missing", Descriptor("92", signature_, "Missing.run"), {kOffer}, true},
        {"connection dropped", Descriptor("92", signature_, "cut-1.run"), {kOffer}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ClearTestHome();
        WriteHomeFile(u"HideStations.ini"_s, "Radio\r\n");
        QFile::remove(server_.Root() + u"/files/updates/Volnar.dat"_s);
        if (!row.descriptor.isEmpty())
            Serve(row.descriptor);
        ASSERT_TRUE(server_.AddFile(u"files/"_s + kProgramName, row.served));
        windows_->SettingsF->UpdatePublicKey =
            row.key ? QString::fromLatin1(keys_.PublicKey) : QString();
        UpdateOffered = false;
        recorder_->Seen.clear();
        Form().setWindowTitle(u"Volnar"_s);

        CheckNow();
        EXPECT_EQ(UpdateOffered, row.offered);
        EXPECT_EQ(Form().windowTitle(), row.offered ? u"Volnar 1.5.3 Build 91"_s : u"Volnar"_s);
        TModalWatcher watcher;
        ClickBalloon();

        EXPECT_EQ(recorder_->Seen, row.balloons);
        EXPECT_TRUE(watcher.Seen().empty());
        EXPECT_EQ(UpdateOffered, row.offered) << "a failed download leaves the offer standing";
        EXPECT_TRUE(Form().Panel1->isVisible());
        EXPECT_FALSE(Form().pbUpdate->isVisible());
        EXPECT_EQ(Form().windowTitle(), u"Volnar"_s);
        // Update.dat and the rejected file are gone; the hidden stations stay hidden.
        EXPECT_EQ(HomeFiles(), QStringList{u"HideStations.ini"_s});
    }
    EXPECT_EQ(server_.RequestCount(u"/files/"_s + kProgramName), 3);
}

// A damaged descriptor, in every form of the bad-input table: one notice of the check, an offer
// only of the plain file name the sound part names, nothing fetched or run, and the user's files
// as they were. A build past the integers (2^32 + 92) is foreign, not build 92.
TEST_F(ProgramUpdateTest, DamagedDescriptorsGiveOneNoticeAndRunNothing) {
    Start();
    const QByteArray name = kProgramName.toUtf8();
    const TInputSample sample{QString::fromLatin1(Descriptor("92", signature_, name)),
                              Descriptor("4294967388", signature_, name)};
    const QString host = windows_->SettingsF->UpdateHost;
    for (const TDamage& damage : InputDamages()) {
        SCOPED_TRACE(damage.name);
        ClearTestHome();
        WriteHomeFile(u"HideStations.ini"_s, "Radio\r\n");
        if (damage.huge > 0) {
            windows_->SettingsF->UpdateHost = server_.Url(u"/huge"_s);
        } else {
            windows_->SettingsF->UpdateHost = host;
            Serve(damage.bytes(sample));
        }
        UpdateOffered = false;
        recorder_->Seen.clear();

        CheckNow();
        ASSERT_EQ(recorder_->Seen.size(), 1);
        const QString notice = recorder_->Seen.at(0);
        EXPECT_TRUE(notice == kForeign || notice == kNoServer || notice == kOffer)
            << notice.toStdString();
        EXPECT_EQ(UpdateOffered, notice == kOffer);
        if (UpdateOffered) {
            EXPECT_EQ(OfferedUpdateFileName(), kProgramName);
        }
        if (damage.bytes == nullptr || damage.name == std::string("fields out of range")) {
            EXPECT_FALSE(UpdateOffered);
        }
        EXPECT_EQ(HomeFiles(), QStringList{u"HideStations.ini"_s});
        EXPECT_EQ(ReadHomeFile(u"HideStations.ini"_s), "Radio\r\n");
        std::cout << damage.name << ": " << notice.toStdString() << '\n';
    }
    EXPECT_EQ(server_.RequestCount(u"/files/"_s + kProgramName), 0);
}

TEST_F(ProgramUpdateTest, AVerifiedDownloadHandsOverAndEndsTheProgram) {
    Start();
    WriteHomeFile(u"HideStations.ini"_s, "Radio\r\n");
    Serve(Descriptor("92", signature_, kProgramName.toUtf8()));
    CheckNow();
    ASSERT_TRUE(UpdateOffered);

    // The user clicks another balloon while the message waits, then confirms it.
    QStringList messages;
    bool fetchedAgain = false;
    QTimer confirm;
    QObject::connect(&confirm, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !box->isVisible())
            return;
        messages << box->text();
        Q_EMIT Form().JvTrayIcon1->messageClicked();
        fetchedAgain = fetchedAgain || Form().WebCopy1->Busy();
        box->done(QMessageBox::Ok);
    });
    confirm.start(10);
    QTimer::singleShot(0, &Form(), [this] { Q_EMIT Form().JvTrayIcon1->messageClicked(); });
    // The run ends in the orderly way; the timer only ends a hung test.
    QTimer::singleShot(120000, &Form(), [] { QCoreApplication::exit(1); });
    EXPECT_EQ(QApplication::exec(), 0);

    EXPECT_EQ(messages, QStringList{u"Загрузка обновления завершена, радио будет закрыто."_s});
    EXPECT_FALSE(fetchedAgain);
    EXPECT_EQ(server_.RequestCount(u"/files/"_s + kProgramName), 1);
    EXPECT_EQ(recorder_->Seen, QStringList{kOffer});
    EXPECT_FALSE(QFile::exists(TestHome() + u"HideStations.ini"_s));
    EXPECT_EQ(ReadHomeFile(u"Update.exe"_s), kProgram);
    const QByteArray script = ReadHomeFile(u"update.bat"_s);
    EXPECT_TRUE(script.startsWith("cd '" + QFile::encodeName(TestHome()) + "' || exit 1\n"))
        << script.toStdString();
    EXPECT_TRUE(script.contains("\nchmod +x '" + QFile::encodeName(TestHome()) +
                                "Update.exe' || exit 1\nexec '"));
    // update.bat ran the verified program in the program folder.
    EXPECT_TRUE(SpinUntil([] { return QFile::exists(TestHome() + u"ran.marker"_s); }));
}

TEST_F(ProgramUpdateTest, ClosingToTheTrayWithdrawsTheOffer) {
    Start();
    Serve(Descriptor("92", signature_, kProgramName.toUtf8()));
    CheckNow();
    ASSERT_TRUE(UpdateOffered);
    Form().close();
    ClickBalloon();
    EXPECT_FALSE(Form().WebCopy1->Busy());
    SpinFor(200);
    EXPECT_EQ(server_.RequestCount(u"/files/"_s + kProgramName), 0);
    EXPECT_EQ(recorder_->Seen, QStringList{kOffer});
}

TEST_F(ProgramUpdateTest, WithBalloonsOffTheOfferIsAMessageBoxThatStartsNothing) {
    Start(false);
    ActiveNotificationTarget = &Form();  // the message boxes are the program's own
    Serve(Descriptor("92", signature_, kProgramName.toUtf8()));
    TModalWatcher watcher;
    CheckNow();
    ASSERT_EQ(watcher.Seen().size(), 1u);
    EXPECT_EQ(watcher.Seen()[0].Title, u"Доступно обновление"_s);
    EXPECT_EQ(watcher.Seen()[0].Text,
              u"Доступна новая версия 1.6\n\nКликните на это сообщение "
              u"чтобы начать загрузку."_s);
    EXPECT_TRUE(UpdateOffered);
    SpinFor(200);
    EXPECT_EQ(server_.RequestCount(u"/files/"_s + kProgramName), 0);
    EXPECT_FALSE(Form().WebCopy1->Busy());
}

// The check runs in the background: a server that never answers holds neither the window nor
// the end of the program, and checks asked for meanwhile wait their turn.
TEST_F(ProgramUpdateTest, AServerThatNeverAnswersHoldsNothing) {
    Start();
    windows_->SettingsF->UpdateHost = server_.Url(u"/hang"_s);
    Form().N7->trigger();
    Form().N7->trigger();
    EXPECT_TRUE(UpdateCheckRunning());
    bool timerRan = false;
    QTimer::singleShot(0, &Form(), [&timerRan] { timerRan = true; });
    ASSERT_TRUE(SpinUntil([&timerRan] { return timerRan; }));
    EXPECT_TRUE(SpinUntil(
        [this] { return server_.RequestCount(u"/hang/files/updates/Volnar.dat"_s) == 1; }));
    EXPECT_TRUE(UpdateCheckRunning());

    DestroyWindows();
    EXPECT_FALSE(UpdateCheckRunning());
    EXPECT_TRUE(recorder_->Seen.isEmpty());
    EXPECT_FALSE(QFile::exists(TestHome() + u"Update.dat"_s));
}

// The first double-click of a run, on the tools item "Проверить обновления": the automatic
// check (silent when up to date) and then the manual one; later double-clicks run the manual one
// only. With the setting off there is no automatic check at all.
TEST_F(ProgramUpdateTest, TheAutomaticCheckRunsOnceAndSilently) {
    for (const bool checkUpdates : {true, false}) {
        SCOPED_TRACE(checkUpdates);
        server_.ResetCounts();
        Start(true, checkUpdates);
        UpdateCheckPending = true;
        Serve(Descriptor("91", signature_, kProgramName.toUtf8()));
        TsListView& list = *Form().sListView1;
        int tools = -1;
        for (int i = 0; i < list.ItemCount(); ++i) {
            if (list.Item(i).Caption == u"Проверить обновления"_s)
                tools = i;
        }
        ASSERT_GE(tools, 0);
        list.SetSelected(tools);
        const QString path = u"/files/updates/Volnar.dat"_s;

        Form().sListView1DblClick(&list);
        ASSERT_TRUE(SpinUntil([] { return !UpdateCheckRunning(); }));
        EXPECT_EQ(server_.RequestCount(path), checkUpdates ? 2 : 1);
        EXPECT_EQ(recorder_->Seen, QStringList{kUpToDate});
        EXPECT_FALSE(UpdateCheckPending);

        Form().sListView1DblClick(&list);
        ASSERT_TRUE(SpinUntil([] { return !UpdateCheckRunning(); }));
        EXPECT_EQ(server_.RequestCount(path), checkUpdates ? 3 : 2);
        EXPECT_EQ(recorder_->Seen, (QStringList{kUpToDate, kUpToDate}));
        ActiveNotificationTarget = &Form();
        DestroyWindows();
    }
}

}  // namespace
