// The download component of the program update: one or more items fetched over HTTP(S) in a
// worker thread, with progress, error, file-done and copy-done events on the UI thread.
//
// Threads: Execute, the items and every signal belong to the UI thread. The worker reads a copy
// of the items taken by Execute and talks back only through events queued to this object, so
// they arrive in the order sent: progress events, the error event if any, the file-done event
// for each item, then the copy-done event. The destructor cancels a running transfer and joins
// the worker; events still queued are then dropped with the object.
#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <thread>
#include <vector>

struct TWebCopyItem {
    QString URL;
    QString TargetDir;  // with its trailing '/'
    QString TargetFilename;
    bool Active = true;
    bool Success = false;  // set before the item's file-done event
};

class TWebCopy : public QObject {
    Q_OBJECT
public:
    explicit TWebCopy(QObject* parent = nullptr);
    ~TWebCopy() override;

    std::vector<TWebCopyItem> Items;
    // There is no dialog of the component's own; kept so that the setting is visible.
    bool ShowDialog = false;
    // A body larger than this fails the item; zero keeps the general cap of every transfer.
    qint64 MaxBytes = 0;

    // Starts the transfer of every active item and returns at once; the events report it.
    // False (and nothing starts) while a transfer is running.
    bool Execute();
    bool Busy() const { return busy_; }

Q_SIGNALS:
    // size bytes of the item fileidx have arrived out of totsize (0 while unknown); at most
    // every 50 ms, and always once the announced total has arrived.
    void OnCopyProgress(int fileidx, qint64 size, qint64 totsize);
    // The transfer failed: the HTTP status for an answer of 300 or more, otherwise 0.
    void OnError(int ErrorCode);
    void OnFileDone(int fileidx);
    void OnCopyDone();

private:
    void Run(std::vector<TWebCopyItem> items, qint64 maxBytes);
    void FinishItem(int index, bool success, int errorCode);
    void Finish();

    std::thread worker_;
    std::atomic<bool> cancel_{false};
    bool busy_ = false;  // UI thread
};
