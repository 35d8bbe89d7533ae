// Threads: BindEngine and UnbindEngine on the UI thread; the wake-up on any engine thread; the
// posted call on the UI thread. The bindings go to the pipeline module when it loads. Lock:
// TargetCS guards Target only and is held while an event is posted, so that unbinding waits for a
// wake-up under way; it is a leaf (posting takes Qt's own queue lock, never one of ours).
#include "app/EngineBindings.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <atomic>
#include <mutex>
#include <thread>

#include "platform/net/Playlist.h"
#include "playback/PipelineModule.h"

namespace {

std::mutex TargetCS;
QCoreApplication* Target = nullptr;  // guarded by TargetCS
// A drain is already posted and has not started: further wake-ups need not post another, since
// that drain runs every call queued before it starts.
std::atomic<bool> DrainPosted{false};

void DrainOnUiThread() {
    DrainPosted.store(false);
    DrainPipelineCalls();
}

void Wakeup() {
    if (DrainPosted.exchange(true)) {
        return;
    }
    const std::lock_guard lock(TargetCS);
    if (Target == nullptr) {
        DrainPosted.store(false);
        return;
    }
    QMetaObject::invokeMethod(Target, &DrainOnUiThread, Qt::QueuedConnection);
}

std::vector<std::string> ResolveForReader(const std::string& url, const std::atomic<bool>* cancel) {
    // Nothing playable found: the reader opens the address itself and reports what it meets.
    return ResolvePlaylist(url, cancel).urls;
}

}  // namespace

void BindEngine(QCoreApplication& app) {
    {
        const std::lock_guard lock(TargetCS);
        Target = &app;
    }
    DrainPosted.store(false);
    BindPipelineModule(std::this_thread::get_id(), &Wakeup, &ResolveForReader);
    // Runs at the start of the application's destructor, while the object is still whole.
    qAddPostRoutine(&UnbindEngine);
    // Calls queued before the binding would otherwise wait for the next one.
    Wakeup();
}

void UnbindEngine() {
    BindPipelineModule(std::this_thread::get_id(), nullptr, &ResolveForReader);
    // A wake-up that copied the old callback before the line above still runs: it finds no target.
    const std::lock_guard lock(TargetCS);
    Target = nullptr;
}
