/*
 * Runs each playlist resolution on a thread of its own and hands the result back to the owner's
 * thread as the Resolved signal. Start cancels earlier workers, joins those already done, takes a
 * new generation number and records the new worker. The worker posts its result through the event
 * queue, and the result is emitted only if no later Start or Cancel has changed the generation
 * since.
 */
#include "platform/net/PlaylistJob.h"

#include "platform/net/Playlist.h"

#include <QMetaObject>

#include <algorithm>

PlaylistJob::PlaylistJob(QObject* parent) : QObject(parent) {}

PlaylistJob::~PlaylistJob() {
    // Every cancel flag is set before the first join, so each worker is told to stop before the
    // destructor waits on any of them.
    Cancel();
    for (auto& worker : workers_) {
        worker.thread.join();
    }
}

void PlaylistJob::Start(const QString& url, bool probeUnknown) {
    Cancel();
    // Only workers whose done flag is set are joined here; cancelled workers still running stay in
    // workers_, so Start never waits for them.
    ReapFinished();
    // Cancel has already advanced the counter; this second step gives the new run a value that no
    // earlier worker captured.
    const std::uint64_t generation = ++generation_;
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    auto done = std::make_shared<std::atomic<bool>>(false);
    PlaylistLimits limits;
    limits.probeUnknown = probeUnknown;
    std::thread thread([this, generation, cancel, done, limits, address = url.toStdString()] {
        const PlaylistResolution resolution = ResolvePlaylist(address, cancel.get(), limits);
        // A cancelled worker posts nothing; whether its result is still wanted is decided again on
        // the owner's thread by the generation test.
        if (!cancel->load()) {
            QStringList urls;
            urls.reserve(static_cast<qsizetype>(resolution.urls.size()));
            for (const auto& entry : resolution.urls) {
                urls.append(QString::fromStdString(entry));
            }
            // The destructor joins this thread before the job is gone, so posting to it is safe;
            // a job destroyed with the call still queued drops it with its other posted events.
            QMetaObject::invokeMethod(
                this,
                [this, generation, urls, error = QString::fromStdString(resolution.error)] {
                    // Runs on the owner's thread, the only thread that reads or writes
                    // generation_.
                    if (generation == generation_) {
                        Q_EMIT Resolved(urls, error);
                    }
                },
                Qt::QueuedConnection);
        }
        // Set after the post, so ReapFinished only joins threads that have nothing left to do but
        // return.
        done->store(true);
    });
    workers_.push_back({std::move(thread), std::move(cancel), std::move(done)});
}

void PlaylistJob::Cancel() {
    ++generation_;
    for (auto& worker : workers_) {
        worker.cancel->store(true);
    }
}

void PlaylistJob::ReapFinished() {
    // Running workers are moved to the front and finished ones to the back, which is then joined
    // and erased.
    const auto finished = std::partition(workers_.begin(), workers_.end(),
                                         [](const Worker& worker) { return !worker.done->load(); });
    for (auto it = finished; it != workers_.end(); ++it) {
        it->thread.join();
    }
    workers_.erase(finished, workers_.end());
}

#include "moc_PlaylistJob.cpp"
