// Synchronous HTTP(S) transfers over libcurl for small files.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <vector>

// Downloads url into path. Redirects are followed; a connect timeout and an overall timeout bound
// the transfer, and the body is capped in size. The target is replaced only when the transfer
// completed with a 2xx status; otherwise it is left as it was. Any failure yields false.
//
// Only http and https are used, for the first request and for every redirect (at most 10). The
// body goes to a temporary file beside the target, renamed over it at the end.
bool DownloadToFile(const QString& url, const QString& path);

struct HttpReply {
    bool ok = false;         // transfer completed with a 2xx status
    QByteArray body;         // the reply body when ok
    QString error;           // a readable reason when not ok
    bool truncated = false;  // the body went on past the read limit and was not read further
};

// One GET with the same limits; the body is returned instead of written. With a readLimit of 0 or
// more, only that many bytes of a 2xx body are read: the transfer ends there and the reply is
// ok and truncated, however large the body (the size cap then does not apply).
HttpReply HttpGet(const QString& url, qint64 readLimit = -1);

// What a transfer may add to the plain GET of DownloadToFile.
struct TransferOptions {
    QByteArray userAgent;  // empty: the program's own
    bool noCache = false;  // asks every cache on the way for a fresh copy
    // Called on the transfer's thread with the bytes received so far and the announced total
    // (0 while unknown); returning false aborts the transfer.
    std::function<bool(qint64 received, qint64 total)> progress;
    // Called on the transfer's thread with the temporary file of a complete 2xx body, before it
    // replaces the target: a non-empty answer is the reason the body is refused, and the target
    // stays as it was.
    std::function<QString(const QString& tempPath)> check;
    // A tighter overall limit for this transfer; zero keeps the general one.
    std::chrono::milliseconds totalTimeout{0};
    // A tighter cap on the body; zero keeps the general one.
    qint64 maxBodyBytes = 0;
};

struct TransferResult {
    bool ok = false;      // complete with a 2xx status, and the target replaced
    long httpStatus = 0;  // the last answer's status; 0 when none came
    QString error;        // a readable reason when not ok
};

// DownloadToFile with options, telling why it failed.
TransferResult DownloadToFile(const QString& url, const QString& path,
                              const TransferOptions& options);

// The value of the response header name of a GET of url, with requestHeader (a "Name: value"
// line) added when not empty: its bytes as the server sent them, whatever their encoding. No body
// is read: the transfer ends with the headers. Empty when the answer has no such header or the
// request failed.
QByteArray HttpHeaderBytes(const QString& url, const QByteArray& name,
                           const QByteArray& requestHeader = {});

// Tighter limits for one request; zero keeps the general limit.
struct HttpLimits {
    qint64 maxBodyBytes = 0;
    std::chrono::milliseconds totalTimeout{0};
    qint64 readLimit = -1;  // 0 or more: as the readLimit of HttpGet(url, readLimit)
};

// One GET within the general limits and, where tighter, those given.
HttpReply HttpGet(const QString& url, const HttpLimits& tighter);

// The GETs of urls at once, on the calling thread (libcurl's multi interface), each as HttpGet;
// the replies in the order of urls.
std::vector<HttpReply> HttpGetAll(const QStringList& urls, const HttpLimits& tighter);

// The limits of every transfer. The defaults: connect 10 s, whole transfer 60 s, abort when
// fewer than 256 bytes/s arrive for 15 s, body at most 64 MiB. The environment variable
// VOLNAR_NET_TIMEOUT_MS, read once at the first transfer, lowers all three times to at most
// that many milliseconds (the low-speed window to at least 1 s), so that tests of the whole
// program against an unresponsive server end quickly.
struct NetLimits {
    std::chrono::milliseconds connectTimeout{10'000};
    std::chrono::milliseconds totalTimeout{60'000};
    std::chrono::seconds lowSpeedTime{15};
    long lowSpeedBytesPerSecond = 256;
    qint64 maxBodyBytes = qint64{64} << 20;
};

NetLimits CurrentNetLimits();

// The program is ending: every transfer running gives up within about a second, and every later
// one fails at once ("cancelled"). Safe on any thread.
void CancelTransfers();
bool TransfersCancelled();
// Allows transfers again: for a new run of the program in the same process (the tests).
void ResumeTransfers();
// For tests: replaces the limits of later transfers.
void SetNetLimits(const NetLimits& limits);
