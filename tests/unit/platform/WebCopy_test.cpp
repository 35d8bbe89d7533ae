// The update's download component against the local fault server: the order of its events on
// the UI thread, what it sends, and what a failed transfer leaves behind.
#include "platform/net/WebCopy.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <thread>

#include "platform/net/Download.h"
#include "support/HttpServer.h"
#include "support/QtEventLoop.h"
#include "support/QtPrinters.h"

using namespace Qt::StringLiterals;

namespace {

// One recorded signal. For progress, A and B are the bytes so far and the total; for error, A is
// the code; for file, A is the item index. For done, both stay zero.
struct TEvent {
    QString Name;  // "progress", "error", "file", "done"
    qint64 A = 0;
    qint64 B = 0;
    // Set when the signal ran on the thread that built the fixture, which the test treats as the
    // UI thread.
    bool OnUiThread = false;
};

class WebCopyTest : public ::testing::Test {
protected:
    // Both spellings are set, so requests to the local server are never routed through a proxy
    // taken from the environment.
    static void SetUpTestSuite() {
        ::setenv("no_proxy", "127.0.0.1", 1);
        ::setenv("NO_PROXY", "127.0.0.1", 1);
    }
    void SetUp() override {
        TestApplication();
        ASSERT_TRUE(server_.IsRunning());
        ASSERT_TRUE(dir_.isValid());
        // Restores default limits, so a cap set by an earlier test or case does not carry over;
        // TearDown resets them again.
        SetNetLimits(NetLimits{});
        auto record = [this](const QString& name, qint64 a, qint64 b) {
            events_.push_back({name, a, b, std::this_thread::get_id() == uiThread_});
        };
        QObject::connect(&copy_, &TWebCopy::OnCopyProgress,
                         [record](int, qint64 s, qint64 t) { record(u"progress"_s, s, t); });
        QObject::connect(&copy_, &TWebCopy::OnError,
                         [record](int code) { record(u"error"_s, code, 0); });
        QObject::connect(&copy_, &TWebCopy::OnFileDone,
                         [record](int i) { record(u"file"_s, i, 0); });
        QObject::connect(&copy_, &TWebCopy::OnCopyDone, [this, record] {
            record(u"done"_s, 0, 0);
            done_ = true;
        });
    }
    void TearDown() override { SetNetLimits(NetLimits{}); }

    // Fetches path into Update.exe and waits for the copy-done event.
    void Fetch(const QString& path) {
        TWebCopyItem& item = copy_.Items.at(0);
        // Full addresses, as in the proxy and ftp cases, are used as given; anything else is a
        // path on the local server.
        item.URL = path.startsWith(u"http"_s) ? path : server_.Url(path);
        item.TargetDir = dir_.path() + u'/';
        item.TargetFilename = u"Update.exe"_s;
        // Cleared before the start, so the wait cannot be satisfied by the previous run's done
        // event.
        done_ = false;
        ASSERT_TRUE(copy_.Execute());
        // A second start while the first runs is refused.
        EXPECT_FALSE(copy_.Execute());
        ASSERT_TRUE(WaitUntil([this] { return done_; }));
    }
    // The names of the events after the progress events, which must all come first.
    QStringList Tail() const {
        QStringList names;
        bool pastProgress = false;
        for (const TEvent& e : events_) {
            EXPECT_TRUE(e.OnUiThread) << e.Name.toStdString();
            if (e.Name == u"progress"_s) {
                EXPECT_FALSE(pastProgress) << "a progress event after the end";
            } else {
                pastProgress = true;
                names << (e.Name == u"error"_s ? u"error "_s + QString::number(e.A) : e.Name);
            }
        }
        return names;
    }
    QStringList Entries() const {
        return QDir(dir_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    // Captured when the fixture is constructed, on the thread that runs the test.
    std::thread::id uiThread_ = std::this_thread::get_id();
    HttpServer server_{QString(),
                       {u"--plugin"_s, QStringLiteral(VOLNAR_SOURCE_DIR) +
                                           u"/tests/unit/platform/webcopy_routes.py"_s}};
    QTemporaryDir dir_;
    TWebCopy copy_;
    std::vector<TEvent> events_;
    bool done_ = false;
};

TEST_F(WebCopyTest, ProgressEventsThenFileDoneThenCopyDone) {
    // 8 << 20 is 8388608 bytes; progress must rise strictly and end at this size.
    constexpr qint64 size = qint64{8} << 20;
    Fetch(u"/fault/big?bytes="_s + QString::number(size));

    EXPECT_EQ(Tail(), (QStringList{u"file"_s, u"done"_s}));
    EXPECT_TRUE(copy_.Items.at(0).Success);
    EXPECT_FALSE(copy_.Busy());
    qint64 last = -1;
    int progress = 0;
    for (const TEvent& e : events_) {
        if (e.Name != u"progress"_s)
            continue;
        ++progress;
        EXPECT_GT(e.A, last) << "progress goes forward";
        last = e.A;
    }
    EXPECT_GE(progress, 2);
    EXPECT_EQ(last, size);
    // With the tail being file then done, the element three from the end is the last progress
    // event, and its total must equal the size.
    EXPECT_EQ(events_[events_.size() - 3].B, size);
    EXPECT_EQ(QFileInfo(dir_.filePath(u"Update.exe"_s)).size(), size);
    EXPECT_EQ(Entries(), QStringList{u"Update.exe"_s});
}

TEST_F(WebCopyTest, SendsItsUserAgentAndAsksForNoCache) {
    Fetch(u"/echo-headers"_s);
    QFile file(dir_.filePath(u"Update.exe"_s));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("WebCopy\nno-cache\n"));
}

// The proxy comes from the environment, as the other downloads' does.
TEST_F(WebCopyTest, GoesThroughTheProxyOfTheEnvironment) {
    ::setenv("http_proxy", server_.BaseUrl().toUtf8().constData(), 1);
    // A .invalid host never resolves, so a successful fetch shows the request went through the
    // proxy.
    Fetch(u"http://proxied.invalid/via-proxy/Volnar-1.6.run"_s);
    ::unsetenv("http_proxy");
    EXPECT_EQ(Tail(), (QStringList{u"file"_s, u"done"_s}));
    QFile file(dir_.filePath(u"Update.exe"_s));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(),
              QByteArray("via proxy: http://proxied.invalid/via-proxy/Volnar-1.6.run\n"));
}

TEST_F(WebCopyTest, FailuresReportTheErrorBeforeFileDoneAndLeaveNoFile) {
    struct Case {
        QString path;
        QString error;
    };
    const Case cases[] = {
        {u"/fault/404"_s, u"error 404"_s},
        {u"/fault/500"_s, u"error 500"_s},
        {u"/fault/close"_s, u"error 0"_s},
        {u"/fault/cut"_s, u"error 0"_s},
        {u"/redirect?to=file:///etc/passwd"_s, u"error 302"_s},
        {u"ftp://127.0.0.1/x"_s, u"error 0"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        events_.clear();
        Fetch(c.path);
        EXPECT_EQ(Tail(), (QStringList{c.error, u"file"_s, u"done"_s}));
        EXPECT_FALSE(copy_.Items.at(0).Success);
        EXPECT_TRUE(Entries().isEmpty()) << Entries().join(u' ').toStdString();
    }
}

// The general cap of every transfer, and the component's own tighter one, each with and without
// an announced length.
TEST_F(WebCopyTest, ABodyOverTheCapFailsAndLeavesNoFile) {
    struct Case {
        qint64 generalCap;
        qint64 ownCap;
        const char* path;
        bool ok;
    };
    // A body of exactly the own cap, 1000 bytes, passes. 2000 bytes fail whether the length is
    // announced or sent chunked, and 200000 chunked bytes fail under a general cap of 100000.
    const Case cases[] = {
        {100000, 0, "/fault/big?bytes=200000&chunked=1", false},
        {0, 1000, "/fault/big?bytes=2000", false},
        {0, 1000, "/fault/big?bytes=2000&chunked=1", false},
        {0, 1000, "/fault/big?bytes=1000", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        NetLimits limits;
        if (c.generalCap > 0) {
            limits.maxBodyBytes = c.generalCap;
        }
        SetNetLimits(limits);
        copy_.MaxBytes = c.ownCap;
        events_.clear();
        // Each case starts without the target, so Entries sees only what this case left.
        QFile::remove(dir_.filePath(u"Update.exe"_s));
        Fetch(QString::fromLatin1(c.path));
        EXPECT_EQ(copy_.Items.at(0).Success, c.ok);
        if (c.ok) {
            EXPECT_EQ(Entries(), QStringList{u"Update.exe"_s});
        } else {
            EXPECT_EQ(Tail(), (QStringList{u"error 0"_s, u"file"_s, u"done"_s}));
            EXPECT_TRUE(Entries().isEmpty());
        }
    }
}

TEST_F(WebCopyTest, DestroyedWhileTransferringItStopsAndJoins) {
    auto copy = std::make_unique<TWebCopy>();
    bool any = false;
    QObject::connect(copy.get(), &TWebCopy::OnCopyDone, [&any] { any = true; });
    TWebCopyItem& item = copy->Items.at(0);
    item.URL = server_.Url(u"/fault/drip?bytes=600"_s);
    item.TargetDir = dir_.path() + u'/';
    item.TargetFilename = u"Update.exe"_s;
    ASSERT_TRUE(copy->Execute());
    // The predicate never holds, so this only runs the event loop for the given time while the
    // transfer is under way.
    WaitUntil([] { return false; }, 1500);
    // Destroying the component mid-transfer must stop it without emitting OnCopyDone.
    // processEvents then delivers anything queued, and still nothing may arrive and no file may
    // remain.
    copy.reset();
    QCoreApplication::processEvents();
    EXPECT_FALSE(any);
    EXPECT_TRUE(Entries().isEmpty());
}

}  // namespace
