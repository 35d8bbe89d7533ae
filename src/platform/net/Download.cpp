// Threads: transfers may run on any thread, each with its own easy handle (HttpGetAll: its own
// multi handle too). The limits are guarded by one mutex, held only to copy them; the cancel flag
// is an atomic read by every transfer's progress callback.
#include "platform/net/Download.h"

#include <curl/curl.h>

#include <QStringList>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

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

std::atomic<bool> cancelled{false};

// Called by libcurl often while data flows and about once a second while none does.
int ReportProgress(void* user, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t) {
    if (cancelled.load()) {
        return 1;
    }
    const auto* options = static_cast<const TransferOptions*>(user);
    return !options->progress ||
                   options->progress(static_cast<qint64>(received), static_cast<qint64>(total))
               ? 0
               : 1;
}

struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// One transfer being made: its handle and what the handle points at, kept in place until the end.
struct Transfer {
    CurlHandle curl;
    QByteArray address;
    char errorText[CURL_ERROR_SIZE] = {};
    NetLimits limits;
    Sink* sink = nullptr;
    std::unique_ptr<curl_slist, HeaderListDeleter> headers;
};

// Sets up a GET of url into sink; an empty result means transfer->curl is ready to run. options
// must outlive the transfer.
QString Prepare(const QString& url, Sink* sink, const HttpLimits& tighter,
                const TransferOptions& options, Transfer* transfer) {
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
    if (cancelled.load()) {
        return QStringLiteral("cancelled");
    }
    NetLimits current = CurrentNetLimits();
    if (tighter.maxBodyBytes > 0) {
        current.maxBodyBytes = std::min(current.maxBodyBytes, tighter.maxBodyBytes);
    }
    if (tighter.totalTimeout.count() > 0) {
        current.totalTimeout = std::min(current.totalTimeout, tighter.totalTimeout);
        current.connectTimeout = std::min(current.connectTimeout, tighter.totalTimeout);
    }
    sink->cap = current.maxBodyBytes;
    transfer->limits = current;
    transfer->sink = sink;

    transfer->curl.reset(curl_easy_init());
    if (!transfer->curl) {
        return QStringLiteral("the network library could not start");
    }
    CURL* const c = transfer->curl.get();
    transfer->address = url.toUtf8();
    curl_easy_setopt(c, CURLOPT_URL, transfer->address.constData());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, transfer->errorText);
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
    // The proxy comes from http_proxy, https_proxy and no_proxy, which libcurl reads itself.
    curl_easy_setopt(c, CURLOPT_USERAGENT,
                     options.userAgent.isEmpty() ? "Volnar/1.5.3" : options.userAgent.constData());
    if (options.noCache) {
        curl_slist* list = curl_slist_append(nullptr, "Cache-Control: no-cache");
        list = curl_slist_append(list, "Pragma: no-cache");
        transfer->headers.reset(list);
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);
    }
    // Always: it is also how the end of the program cancels the transfer.
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, ReportProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &options);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, sink);
    return QString();
}

// The outcome of a transfer that ran with result rc; empty for a complete 2xx transfer. The
// answer's status goes to *statusOut when given.
QString Finish(Transfer& transfer, CURLcode rc, long* statusOut = nullptr) {
    CURL* const c = transfer.curl.get();
    const Sink* sink = transfer.sink;
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (statusOut != nullptr) {
        *statusOut = status;
    }
    if (sink->truncated && status >= 200 && status <= 299) {
        return QString();  // as much as was asked for; the rest is not wanted
    }
    if (sink->overCap || rc == CURLE_FILESIZE_EXCEEDED) {
        return CapText(transfer.limits.maxBodyBytes);
    }
    if (sink->writeFailed) {
        return QStringLiteral("the reply could not be saved");
    }
    if (rc == CURLE_ABORTED_BY_CALLBACK && cancelled.load()) {
        return QStringLiteral("cancelled");
    }
    if (rc != CURLE_OK) {
        const QString reason = transfer.errorText[0] != '\0'
                                   ? QString::fromUtf8(transfer.errorText)
                                   : QString::fromUtf8(curl_easy_strerror(rc));
        return reason;
    }
    // A final 3xx (a redirect without a target) or 1xx is no content either.
    if (status < 200 || status > 299) {
        return QStringLiteral("the server answered with status %1").arg(status);
    }
    return QString();
}

// Runs one GET into sink; an empty result means a complete 2xx transfer.
QString Run(const QString& url, Sink* sink, const HttpLimits& tighter = {},
            const TransferOptions& options = {}, long* statusOut = nullptr) {
    Transfer transfer;
    const QString error = Prepare(url, sink, tighter, options, &transfer);
    if (!error.isEmpty()) {
        return error;
    }
    return Finish(transfer, curl_easy_perform(transfer.curl.get()), statusOut);
}

struct CurlMultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

}  // namespace

NetLimits CurrentNetLimits() {
    const std::lock_guard lock(limitsMutex);
    if (!limits) {
        limits = LimitsFromEnvironment();
    }
    return *limits;
}

void CancelTransfers() {
    cancelled.store(true);
}

bool TransfersCancelled() {
    return cancelled.load();
}

void ResumeTransfers() {
    cancelled.store(false);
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
    return Run(url, &sink).isEmpty() && file.Commit();
}

TransferResult DownloadToFile(const QString& url, const QString& path,
                              const TransferOptions& options) {
    TransferResult result;
    if (url.isEmpty() || path.isEmpty()) {
        result.error = QStringLiteral("no address");
        return result;
    }
    AtomicFile file(path);
    if (!file.IsOpen()) {
        result.error = QStringLiteral("the file cannot be written: %1").arg(path);
        return result;
    }
    Sink sink;
    sink.file = &file;
    result.error =
        Run(url, &sink, {options.maxBodyBytes, options.totalTimeout}, options, &result.httpStatus);
    if (result.error.isEmpty() && options.check) {
        result.error = options.check(file.TempPath());
    }
    if (result.error.isEmpty() && !file.Commit()) {
        result.error = QStringLiteral("the file cannot be written: %1").arg(path);
    }
    result.ok = result.error.isEmpty();
    return result;
}

HttpReply HttpGet(const QString& url, qint64 readLimit) {
    return HttpGet(url, HttpLimits{0, {}, readLimit});
}

namespace {

// The value of one response header, the last answer's (after redirects), bytes as they came.
struct HeaderCatch {
    QByteArray name;  // lower case
    QByteArray value;
};

size_t CatchHeader(char* data, size_t size, size_t count, void* user) {
    auto* wanted = static_cast<HeaderCatch*>(user);
    const QByteArray line(data, static_cast<qsizetype>(size * count));
    if (line.startsWith("HTTP/") || line.startsWith("ICY ")) {
        wanted->value.clear();  // a new answer (after a redirect)
    }
    const qsizetype colon = line.indexOf(':');
    if (colon > 0 && line.left(colon).trimmed().toLower() == wanted->name) {
        wanted->value = line.mid(colon + 1).trimmed();
    }
    return size * count;
}

}  // namespace

QByteArray HttpHeaderBytes(const QString& url, const QByteArray& name,
                           const QByteArray& requestHeader) {
    QByteArray ignored;
    Sink sink;
    sink.memory = &ignored;
    sink.readLimit = 0;
    Transfer transfer;
    if (!Prepare(url, &sink, {}, {}, &transfer).isEmpty()) {
        return {};
    }
    CURL* const c = transfer.curl.get();
    HeaderCatch wanted{name.toLower(), {}};
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, CatchHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &wanted);
    if (!requestHeader.isEmpty()) {
        transfer.headers.reset(curl_slist_append(nullptr, requestHeader.constData()));
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, transfer.headers.get());
    }
    if (!Finish(transfer, curl_easy_perform(c)).isEmpty()) {
        return {};
    }
    return wanted.value;
}

HttpReply HttpGet(const QString& url, const HttpLimits& tighter) {
    HttpReply reply;
    Sink sink;
    sink.memory = &reply.body;
    sink.readLimit = tighter.readLimit;
    reply.error = Run(url, &sink, tighter);
    reply.ok = reply.error.isEmpty();
    reply.truncated = reply.ok && sink.truncated;
    if (!reply.ok) {
        reply.body.clear();
    }
    return reply;
}

std::vector<HttpReply> HttpGetAll(const QStringList& urls, const HttpLimits& tighter) {
    std::vector<HttpReply> replies(urls.size());
    std::vector<Sink> sinks(urls.size());
    std::vector<Transfer> transfers(urls.size());
    static const TransferOptions noOptions;
    const std::unique_ptr<CURLM, CurlMultiDeleter> multi(CurlReady() ? curl_multi_init() : nullptr);
    for (qsizetype i = 0; i < urls.size(); ++i) {
        sinks[i].memory = &replies[i].body;
        replies[i].error = Prepare(urls[i], &sinks[i], tighter, noOptions, &transfers[i]);
        if (replies[i].error.isEmpty() &&
            (!multi || curl_multi_add_handle(multi.get(), transfers[i].curl.get()) != CURLM_OK)) {
            replies[i].error = QStringLiteral("the network library could not start");
        }
    }
    if (multi) {
        // Every transfer ends by its own timeouts, so this loop ends too.
        int running = 0;
        do {
            if (curl_multi_perform(multi.get(), &running) != CURLM_OK ||
                (running > 0 &&
                 curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr) != CURLM_OK)) {
                break;
            }
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
                if (message->msg != CURLMSG_DONE) {
                    continue;
                }
                for (qsizetype i = 0; i < urls.size(); ++i) {
                    if (transfers[i].curl.get() == message->easy_handle) {
                        replies[i].error = Finish(transfers[i], message->data.result);
                        replies[i].ok = replies[i].error.isEmpty();
                        curl_multi_remove_handle(multi.get(), message->easy_handle);
                    }
                }
            }
        } while (running > 0);
    }
    for (qsizetype i = 0; i < urls.size(); ++i) {
        if (!replies[i].ok && replies[i].error.isEmpty()) {
            replies[i].error = QStringLiteral("the transfer did not end");
        }
        if (!replies[i].ok) {
            replies[i].body.clear();
        }
        if (multi && transfers[i].curl) {
            curl_multi_remove_handle(multi.get(), transfers[i].curl.get());
        }
    }
    return replies;
}
