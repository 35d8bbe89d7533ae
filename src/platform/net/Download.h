// Synchronous HTTP(S) transfers over libcurl for small files.
#pragma once

#include <QByteArray>
#include <QString>

// Downloads url into path. Redirects are followed; a connect timeout and an overall timeout bound
// the transfer, and the body is capped in size. The target is replaced only when the transfer
// completed with a 2xx status; otherwise it is left as it was. Any failure yields false.
bool DownloadToFile(const QString& url, const QString& path);

struct HttpReply {
    bool ok = false;       // transfer completed with a 2xx status
    QByteArray body;       // the reply body when ok
    QString error;         // a readable reason when not ok
};

// One GET with the same limits; the body is returned instead of written.
HttpReply HttpGet(const QString& url);
