// Resolves playlists off the UI thread: ResolvePlaylist runs on a worker thread of its own and the
// result comes back as a signal on the thread that owns the job.
//
// Threads: the owner's thread calls Start/Cancel and receives Resolved; each Start runs one worker
// thread that touches only its own copies and the shared cancel flag. A newer Start cancels the
// older worker, and a result that is no longer current is dropped by its generation number.
// The destructor cancels and joins every worker, so no result can outlive the job.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

class PlaylistJob : public QObject {
    Q_OBJECT

public:
    explicit PlaylistJob(QObject* parent = nullptr);
    ~PlaylistJob() override;

    // Starts resolving url; any resolution still running is abandoned. probeUnknown: see
    // PlaylistLimits.
    void Start(const QString& url, bool probeUnknown = true);
    // Abandons the running resolution: its result never arrives.
    void Cancel();

Q_SIGNALS:
    // urls are the stream addresses to try in order; empty with a reason in error on failure.
    void Resolved(const QStringList& urls, const QString& error);

private:
    struct Worker {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> cancel;
        std::shared_ptr<std::atomic<bool>> done;
    };

    void ReapFinished();

    std::vector<Worker> workers_;
    std::uint64_t generation_ = 0;  // owner's thread only
};
