/*
 * Downloads the items of an update on one worker thread per Execute call, fetching each active
 * item in turn with DownloadToFile and reporting back by events queued to this object. Execute
 * copies Items and MaxBytes, so later edits do not reach a running transfer; FinishItem writes
 * each result into Items on the UI thread and Finish clears busy_. Cancelling is an atomic flag
 * that the progress callback and the item loop both read.
 */
#include "platform/net/WebCopy.h"

#include <QMetaObject>
#include <chrono>

#include "platform/net/Download.h"

namespace {

constexpr std::chrono::milliseconds kProgressInterval{50};

}  // namespace

TWebCopy::TWebCopy(QObject* parent) : QObject(parent) {
    // A new component starts with one default item.
    Items.emplace_back();
}

TWebCopy::~TWebCopy() {
    cancel_ = true;
    if (worker_.joinable()) {
        worker_.join();
    }
}

bool TWebCopy::Execute() {
    if (busy_) {
        return false;
    }
    if (worker_.joinable()) {
        // busy_ is cleared only by Finish, which the worker posts as its last step, so this join
        // waits at most for the thread to return.
        worker_.join();  // the last run has sent its copy-done event and is ending
    }
    busy_ = true;
    cancel_ = false;
    for (TWebCopyItem& item : Items) {
        item.Success = false;
    }
    // The items are passed by value; the worker never touches Items itself.
    worker_ = std::thread(&TWebCopy::Run, this, Items, MaxBytes);
    return true;
}

void TWebCopy::Run(std::vector<TWebCopyItem> items, qint64 maxBytes) {
    for (int index = 0; index < static_cast<int>(items.size()); ++index) {
        const TWebCopyItem& item = items[static_cast<size_t>(index)];
        if (!item.Active) {
            continue;
        }
        TransferOptions options;
        options.userAgent = "WebCopy";
        options.noCache = true;
        options.maxBodyBytes = maxBytes;
        // lastSent starts at -1 and lastTime at the clock's epoch, so the first call always
        // reports, even one with zero bytes.
        qint64 lastSent = -1;
        std::chrono::steady_clock::time_point lastTime;
        options.progress = [this, index, &lastSent, &lastTime](qint64 received, qint64 total) {
            // libcurl calls this for every piece that arrives; the bar needs a few steps a
            // second and the last one, not thousands of events on the UI thread.
            const auto now = std::chrono::steady_clock::now();
            // Example: with total 1000, receiving byte 1000 is reported even 10 ms after the last
            // report.
            const bool complete = total > 0 && received == total;
            if (received != lastSent && (complete || now - lastTime >= kProgressInterval)) {
                lastSent = received;
                lastTime = now;
                QMetaObject::invokeMethod(
                    this,
                    [this, index, received, total] { OnCopyProgress(index, received, total); },
                    Qt::QueuedConnection);
            }
            return !cancel_;
        };
        const TransferResult result =
            DownloadToFile(item.URL, item.TargetDir + item.TargetFilename, options);
        // Example: a 404 answer reports 404, while a failure with a status below 300 reports 0.
        const int errorCode = result.httpStatus >= 300 ? static_cast<int>(result.httpStatus) : 0;
        QMetaObject::invokeMethod(
            this, [this, index, ok = result.ok, errorCode] { FinishItem(index, ok, errorCode); },
            Qt::QueuedConnection);
        // On cancel, the loop stops only after the current item's result has been posted.
        if (cancel_) {
            break;
        }
    }
    QMetaObject::invokeMethod(
        this, [this] { Finish(); }, Qt::QueuedConnection);
}

void TWebCopy::FinishItem(int index, bool success, int errorCode) {
    // Items may have shrunk on the UI thread since Execute copied them, so an index past the end
    // is not written.
    if (index < static_cast<int>(Items.size())) {
        Items[static_cast<size_t>(index)].Success = success;
    }
    if (!success) {
        OnError(errorCode);
    }
    OnFileDone(index);
}

void TWebCopy::Finish() {
    busy_ = false;
    OnCopyDone();
}
