/*
 * Exercises DownloadToFile, HttpGet and HttpGetAll against the local HttpServer, with the download
 * target kept in a temporary folder. The fixture resets NetLimits in both SetUp and TearDown, so a
 * test that narrows timeouts or caps cannot affect the next one. The download tests check that
 * success replaces the target and that every failure leaves both the old bytes and the folder as
 * they were. The HttpGet tests check the reply's ok, error, body and truncated fields for the same
 * server behaviours.
 */
#include "platform/net/Download.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

#include "support/HttpServer.h"
#include "support/QtPrinters.h"

namespace {

using namespace std::chrono_literals;

// 1 << 20 = 1048576, so 64 * kMiB = 67108864, the default body cap checked in TheBodyIsCapped.
constexpr qint64 kMiB = qint64{1} << 20;

class DownloadTest : public ::testing::Test {
protected:
    // This runs once before the suite's first test. The third setenv argument 1 overwrites any
    // value already set.
    static void SetUpTestSuite() {
        // Requests to 127.0.0.1 must never go through a proxy of the environment.
        ::setenv("no_proxy", "127.0.0.1", 1);
        ::setenv("NO_PROXY", "127.0.0.1", 1);
    }

    void SetUp() override {
        ASSERT_TRUE(server_.IsRunning());
        ASSERT_TRUE(dir_.isValid());
        // The limits are reset here as well as in TearDown, so a test always starts from the
        // defaults.
        SetNetLimits(NetLimits{});
        target_ = dir_.filePath(QStringLiteral("Stations.dat"));
    }
    void TearDown() override { SetNetLimits(NetLimits{}); }

    // Seeds the target with known old bytes so a failed download can be shown to have left them.
    void PutTarget(const QByteArray& bytes) const {
        QFile file(target_);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    // nullopt means the file could not be opened, which is how a test proves a failed download did
    // not create the target.
    std::optional<QByteArray> TargetBytes() const {
        QFile file(target_);
        if (!file.open(QIODevice::ReadOnly)) {
            return std::nullopt;
        }
        return file.readAll();
    }
    // Whatever happened, the folder holds the target alone: no temporary file is left behind.
    QStringList Entries() const {
        return QDir(dir_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    HttpServer server_;
    QTemporaryDir dir_;
    QString target_;
};

TEST_F(DownloadTest, SuccessReplacesTheTarget) {
    // The body holds bytes above 0x7F, so the byte-for-byte comparison below shows the file is
    // written without any text conversion.
    const QByteArray list(
        "\xC5\xE2\xF0\xEE\xEF\xE0=http://h/a?x=1\xA6"
        "0\xA6"
        "0\xA6\r\n");
    ASSERT_TRUE(server_.AddFile(QStringLiteral("files/updates/VolnarStations.dat"), list));
    PutTarget("old list");

    EXPECT_TRUE(
        DownloadToFile(server_.Url(QStringLiteral("/files/updates/VolnarStations.dat")), target_));
    EXPECT_EQ(TargetBytes(), list);
    EXPECT_EQ(Entries(), QStringList{QStringLiteral("Stations.dat")});
    // Exactly one request means the successful download made no retries.
    EXPECT_EQ(server_.RequestCount(QStringLiteral("/files/updates/VolnarStations.dat")), 1);

    // An empty body is a complete download too.
    ASSERT_TRUE(server_.AddFile(QStringLiteral("empty"), QByteArray()));
    EXPECT_TRUE(DownloadToFile(server_.Url(QStringLiteral("/empty")), target_));
    EXPECT_EQ(TargetBytes(), QByteArray());
}

TEST_F(DownloadTest, RedirectsAreFollowedOverHttpOnly) {
    ASSERT_TRUE(server_.AddFile(QStringLiteral("real.dat"), "real"));
    PutTarget("old");
    // The server answers /redirect with a redirect to the path in `to`; each path is requested
    // once.
    EXPECT_TRUE(DownloadToFile(server_.Url(QStringLiteral("/redirect?to=/real.dat")), target_));
    EXPECT_EQ(TargetBytes(), QByteArray("real"));
    EXPECT_EQ(server_.RequestCount(QStringLiteral("/redirect")), 1);
    EXPECT_EQ(server_.RequestCount(QStringLiteral("/real.dat")), 1);

    // 301 with an absolute address works the same.
    PutTarget("old");
    EXPECT_TRUE(DownloadToFile(
        server_.Url(QStringLiteral("/redirect?code=301&to=%1/real.dat").arg(server_.BaseUrl())),
        target_));
    EXPECT_EQ(TargetBytes(), QByteArray("real"));

    // Never anywhere but http(s), whatever the server says.
    QFile secret(dir_.filePath(QStringLiteral("secret")));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("local file");
    secret.close();
    const QString fileUrl = QStringLiteral("file://") + secret.fileName();
    PutTarget("old");
    EXPECT_FALSE(DownloadToFile(server_.Url(QStringLiteral("/redirect?to=") + fileUrl), target_));
    EXPECT_FALSE(DownloadToFile(fileUrl, target_));
    EXPECT_FALSE(HttpGet(fileUrl).ok);
    EXPECT_EQ(TargetBytes(), QByteArray("old"));
}

TEST_F(DownloadTest, FailuresLeaveTheTargetUntouched) {
    // One-second limits let the hang case fail within about a second instead of waiting for the
    // defaults.
    SetNetLimits(NetLimits{.connectTimeout = 1s, .totalTimeout = 1s, .lowSpeedTime = 1s});
    // Nothing listens on the unused port, so the connection is refused.
    const QString refused = QStringLiteral("http://127.0.0.1:%1/list.dat").arg(UnusedLocalPort());
    struct Case {
        const char* name;
        QString url;
    };
    const Case cases[] = {
        {"404", server_.Url(QStringLiteral("/fault/404"))},
        {"missing file", server_.Url(QStringLiteral("/no/such.dat"))},
        {"500", server_.Url(QStringLiteral("/fault/500"))},
        {"HTML page with 500", server_.Url(QStringLiteral("/fault/html?status=500"))},
        {"refused", refused},
        {"closed without an answer", server_.Url(QStringLiteral("/fault/close"))},
        {"hang", server_.Url(QStringLiteral("/fault/hang"))},
        {"cut off", server_.Url(QStringLiteral("/fault/cut"))},
        {"redirect loop", server_.Url(QStringLiteral("/fault/redirect-loop"))},
        {"redirect without a target", server_.Url(QStringLiteral("/redirect"))},
        {"empty URL", QString()},
        {"not a URL", QStringLiteral("::")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PutTarget("old list");
        EXPECT_FALSE(DownloadToFile(c.url, target_));
        EXPECT_EQ(TargetBytes(), QByteArray("old list"));
        EXPECT_EQ(Entries(), QStringList{QStringLiteral("Stations.dat")});

        // HttpGet must fail on the same address with an error text and no partial body.
        const HttpReply reply = HttpGet(c.url);
        EXPECT_FALSE(reply.ok);
        EXPECT_FALSE(reply.error.isEmpty());
        EXPECT_TRUE(reply.body.isEmpty());
    }
    // The loop was cut after the tenth redirect (and once more for HttpGet).
    EXPECT_EQ(server_.RequestCount(QStringLiteral("/fault/redirect-loop")), 2 * 11);

    // Without a target beforehand, a failed download must not create one: TargetBytes gives
    // nullopt and the folder stays empty.
    QFile::remove(target_);
    EXPECT_FALSE(DownloadToFile(server_.Url(QStringLiteral("/fault/404")), target_));
    EXPECT_EQ(TargetBytes(), std::nullopt);
    EXPECT_EQ(Entries(), QStringList());

    // A target in a missing folder.
    ASSERT_TRUE(server_.AddFile(QStringLiteral("ok.dat"), "ok"));
    // The server would answer, so only the missing folder can make this fail.
    EXPECT_FALSE(DownloadToFile(server_.Url(QStringLiteral("/ok.dat")),
                                dir_.filePath(QStringLiteral("no/such/Stations.dat"))));
}

TEST_F(DownloadTest, ASlowServerIsAbandoned) {
    // The overall timeout is far away: only the low-speed rule can end this before the 100 s
    // the server needs to deliver it, and then the download would succeed.
    SetNetLimits(NetLimits{.totalTimeout = 600s, .lowSpeedTime = 1s});
    PutTarget("old list");
    EXPECT_FALSE(DownloadToFile(server_.Url(QStringLiteral("/fault/drip?bytes=100")), target_));
    EXPECT_EQ(TargetBytes(), QByteArray("old list"));
    EXPECT_EQ(Entries(), QStringList{QStringLiteral("Stations.dat")});
}

TEST_F(DownloadTest, TheBodyIsCapped) {
    EXPECT_EQ(CurrentNetLimits().maxBodyBytes, 64 * kMiB);
    PutTarget("old list");
    // Announced too large: refused before the body is read.
    EXPECT_FALSE(DownloadToFile(
        server_.Url(QStringLiteral("/fault/big?bytes=%1").arg(64 * kMiB + 1)), target_));
    EXPECT_EQ(TargetBytes(), QByteArray("old list"));

    // Without an announced length the count of received bytes decides, to the byte.
    SetNetLimits(NetLimits{.maxBodyBytes = 100'000});
    struct Case {
        const char* query;
        bool ok;
    };
    // Exactly the limit passes and one byte more fails, both with a Content-Length and with
    // chunked transfer.
    const Case cases[] = {
        {"bytes=100000", true},
        {"bytes=100001", false},
        {"bytes=100000&chunked=1", true},
        {"bytes=100001&chunked=1", false},
        {"bytes=5000000&chunked=1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        PutTarget("old list");
        const QString url =
            server_.Url(QStringLiteral("/fault/big?") + QString::fromLatin1(c.query));
        EXPECT_EQ(DownloadToFile(url, target_), c.ok);
        // 8 is the size of "old list", so a failed case must leave the old target.
        EXPECT_EQ(TargetBytes()->size(), c.ok ? 100'000 : 8);
        EXPECT_EQ(Entries(), QStringList{QStringLiteral("Stations.dat")});

        const HttpReply reply = HttpGet(url);
        EXPECT_EQ(reply.ok, c.ok) << reply.error.toStdString();
        // On failure HttpGet returns no part of the body.
        EXPECT_EQ(reply.body.size(), c.ok ? 100'000 : 0);
    }
}

// A reply of which only the first bytes are wanted is read that far and no further, however large
// it is or says it is; a reply within the limit is read whole.
TEST_F(DownloadTest, HttpGetReadsUpToItsLimit) {
    struct Case {
        const char* query;
        qsizetype bodySize;
        bool truncated;
    };
    // With a limit of 65536, an exact-size body is not truncated. Anything larger is cut to 65536
    // bytes and flagged, yet ok stays true. 104857600 is 100 MiB.
    const Case cases[] = {
        {"bytes=65536", 65536, false},
        {"bytes=65537", 65536, true},
        {"bytes=65537&chunked=1", 65536, true},
        {"bytes=104857600", 65536, true},  // over the 64 MiB cap, announced
        {"bytes=104857600&chunked=1", 65536, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        const HttpReply reply = HttpGet(
            server_.Url(QStringLiteral("/fault/big?") + QString::fromLatin1(c.query)), 65536);
        EXPECT_TRUE(reply.ok) << reply.error.toStdString();
        EXPECT_EQ(reply.body.size(), c.bodySize);
        EXPECT_EQ(reply.truncated, c.truncated);
    }
    // A failed request is never flagged as truncated.
    const HttpReply missing = HttpGet(server_.Url(QStringLiteral("/fault/404")), 65536);
    EXPECT_FALSE(missing.ok);
    EXPECT_FALSE(missing.truncated);
}

TEST_F(DownloadTest, HttpGetReturnsTheBody) {
    const HttpReply reply = HttpGet(server_.Url(QStringLiteral("/fault/html?lang=ru")));
    EXPECT_TRUE(reply.ok);
    EXPECT_TRUE(reply.error.isEmpty());
    EXPECT_TRUE(reply.body.contains("<h1>Service page</h1>"));
    // The query string reaches the server unchanged.
    EXPECT_EQ(server_.LastQuery(QStringLiteral("/fault/html")), QStringLiteral("lang=ru"));

    const HttpReply missing = HttpGet(server_.Url(QStringLiteral("/fault/404")));
    EXPECT_FALSE(missing.ok);
    EXPECT_TRUE(missing.error.contains(QStringLiteral("404"))) << missing.error.toStdString();
}

TEST_F(DownloadTest, HttpGetAllAnswersEachAddressInOrderWithItsOwnLimits) {
    NetLimits limits;
    // The 1.5 s total timeout ends the hang address, so the later addresses still get answered.
    limits.totalTimeout = std::chrono::milliseconds(1500);
    SetNetLimits(limits);
    ASSERT_TRUE(server_.AddFile(QStringLiteral("a.json"), "[1]"));
    const QStringList urls = {
        server_.Url(QStringLiteral("/a.json")),
        server_.Url(QStringLiteral("/fault/hang")),
        server_.Url(QStringLiteral("/fault/404")),
        server_.Url(QStringLiteral("/fault/big?bytes=5000")),
        QStringLiteral("ftp://127.0.0.1/a.json"),
        server_.Url(QStringLiteral("/fault/html")),
    };

    // The 5000-byte reply fails with 4096 in its error, rather than being truncated as HttpGet
    // with a limit would do.
    const std::vector<HttpReply> replies = HttpGetAll(urls, {4096, {}});

    // There is one reply per address, in input order, even after failures.
    ASSERT_EQ(replies.size(), 6u);
    EXPECT_TRUE(replies[0].ok);
    EXPECT_EQ(replies[0].body, "[1]");
    for (const int failed : {1, 2, 3, 4}) {
        EXPECT_FALSE(replies[failed].ok) << failed;
        EXPECT_TRUE(replies[failed].body.isEmpty());
        EXPECT_FALSE(replies[failed].error.isEmpty());
    }
    EXPECT_TRUE(replies[2].error.contains(QStringLiteral("404")));
    EXPECT_TRUE(replies[3].error.contains(QStringLiteral("4096")));
    EXPECT_TRUE(replies[5].ok);
    EXPECT_TRUE(replies[5].body.contains("<h1>Service page</h1>"));
    // An empty list of addresses gives an empty result.
    EXPECT_TRUE(HttpGetAll({}, {}).empty());
}

}  // namespace
