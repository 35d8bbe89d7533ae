// Synchronous HTTP(S) transfers over libcurl for small files.
#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>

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
// For tests: replaces the limits of later transfers.
void SetNetLimits(const NetLimits& limits);
