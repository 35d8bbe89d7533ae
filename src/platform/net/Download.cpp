// Threads: transfers may run on any thread, each with its own easy handle. The limits are guarded
// by one mutex, held only to copy them.
#include "platform/net/Download.h"

#include <curl/curl.h>

#include <QUrl>
#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/os/AtomicFile.h"

namespace {

struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;

bool CurlReady() {
    // Never cleaned up: other threads may still transfer while the program ends.
    static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    return ready;
}

NetLimits LimitsFromEnvironment() {
    NetLimits limits;
    bool ok = false;
    const qint64 ms = qEnvironmentVariable("VOLNAR_NET_TIMEOUT_MS").toLongLong(&ok);
    if (ok && ms > 0) {
        const std::chrono::milliseconds cap{ms};
        limits.connectTimeout = std::min(limits.connectTimeout, cap);
        limits.totalTimeout = std::min(limits.totalTimeout, cap);
        limits.lowSpeedTime = std::clamp(std::chrono::duration_cast<std::chrono::seconds>(cap),
                                         std::chrono::seconds{1}, limits.lowSpeedTime);
    }
    return limits;
}

std::mutex limitsMutex;
std::optional<NetLimits> limits;  // guarded by limitsMutex; set at first use

// Where the body goes: a file or memory, never more than the cap.
struct Sink {
    AtomicFile* file = nullptr;
    QByteArray* memory = nullptr;
    qint64 cap = 0;
    qint64 readLimit = -1;  // memory only: keep this much and stop, without failing
    qint64 received = 0;
    bool overCap = false;
    bool truncated = false;
    bool writeFailed = false;
};

size_t WriteBody(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const auto bytes = static_cast<qint64>(size * count);
    if (sink->readLimit >= 0 && sink->received + bytes > sink->readLimit) {
        sink->memory->append(data, sink->readLimit - sink->received);
        sink->received = sink->readLimit;
        sink->truncated = true;
        return 0;
    }
    if (sink->received + bytes > sink->cap) {
        sink->overCap = true;
        return 0;
    }
    sink->received += bytes;
    if (sink->file != nullptr && !sink->file->Write(data, bytes)) {
        sink->writeFailed = true;
        return 0;
    }
    if (sink->memory != nullptr) {
        sink->memory->append(data, bytes);
    }
    return size * count;
}

QString CapText(qint64 cap) {
    return QStringLiteral("the reply is larger than %1 bytes").arg(cap);
}

// Runs one GET into sink; an empty result means a complete 2xx transfer.
QString Transfer(const QString& url, Sink* sink) {
    if (url.isEmpty()) {
        return QStringLiteral("no address");
    }
    const QString scheme = QUrl(url).scheme().toLower();
    if (scheme != u"http" && scheme != u"https") {
        return QStringLiteral("unsupported address: %1").arg(url);
    }
    if (!CurlReady()) {
        return QStringLiteral("the network library could not start");
    }
    const NetLimits current = CurrentNetLimits();
    sink->cap = current.maxBodyBytes;

    const CurlHandle curl(curl_easy_init());
    if (!curl) {
        return QStringLiteral("the network library could not start");
    }
    CURL* const c = curl.get();
    char errorText[CURL_ERROR_SIZE] = {};
    const QByteArray address = url.toUtf8();
    curl_easy_setopt(c, CURLOPT_URL, address.constData());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    // Timeouts by alarm signals would disturb the rest of the program.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(current.connectTimeout.count()));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(current.totalTimeout.count()));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, current.lowSpeedBytesPerSecond);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(current.lowSpeedTime.count()));
    // Refuses an announced oversize body before it is sent; WriteBody catches the rest. A read
    // of the first bytes only takes any body.
    if (sink->readLimit < 0) {
        curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE,
                         static_cast<curl_off_t>(current.maxBodyBytes));
    } else {
        sink->cap = std::max(sink->cap, sink->readLimit);
    }
    curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(c, CURLOPT_USERAGENT, "Volnar/1.5.3");
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, sink);

    const CURLcode rc = curl_easy_perform(c);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (sink->truncated && status >= 200 && status <= 299) {
        return QString();  // as much as was asked for; the rest is not wanted
    }
    if (sink->overCap || rc == CURLE_FILESIZE_EXCEEDED) {
        return CapText(current.maxBodyBytes);
    }
    if (sink->writeFailed) {
        return QStringLiteral("the reply could not be saved");
    }
    if (rc != CURLE_OK) {
        const QString reason = errorText[0] != '\0' ? QString::fromUtf8(errorText)
                                                    : QString::fromUtf8(curl_easy_strerror(rc));
        return reason;
    }
    // A final 3xx (a redirect without a target) or 1xx is no content either.
    if (status < 200 || status > 299) {
        return QStringLiteral("the server answered with status %1").arg(status);
    }
    return QString();
}

}  // namespace

NetLimits CurrentNetLimits() {
    const std::lock_guard lock(limitsMutex);
    if (!limits) {
        limits = LimitsFromEnvironment();
    }
    return *limits;
}

void SetNetLimits(const NetLimits& newLimits) {
    const std::lock_guard lock(limitsMutex);
    limits = newLimits;
}

bool DownloadToFile(const QString& url, const QString& path) {
    if (url.isEmpty() || path.isEmpty()) {
        return false;
    }
    AtomicFile file(path);
    if (!file.IsOpen()) {
        return false;
    }
    Sink sink;
    sink.file = &file;
    return Transfer(url, &sink).isEmpty() && file.Commit();
}

HttpReply HttpGet(const QString& url, qint64 readLimit) {
    HttpReply reply;
    Sink sink;
    sink.memory = &reply.body;
    sink.readLimit = readLimit;
    reply.error = Transfer(url, &sink);
    reply.ok = reply.error.isEmpty();
    reply.truncated = reply.ok && sink.truncated;
    if (!reply.ok) {
        reply.body.clear();
    }
    return reply;
}
