/*
 * Queues calls for the UI thread as records on the waiting threads' stacks. Synchronize pushes a
 * pointer to its own TSyncCall, calls the wakeup, then sleeps on the shared condition until
 * CheckSynchronize, on the UI thread, has run the call, kept any exception and set done.
 */
#include "audio/Synchronize.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>

namespace {

// Lives on the stack of the thread inside Synchronize, which returns only after done is set, so
// the queued pointer stays valid until it is popped and finished.
struct TSyncCall {
    const std::function<void()>* call = nullptr;
    std::exception_ptr error;
    bool done = false;  // guarded by Queue().mutex
};

struct TSyncQueue {
    std::mutex mutex;
    std::condition_variable finished;
    std::deque<TSyncCall*> pending;
    std::function<void()> wakeup;
};

TSyncQueue& Queue() {
    static TSyncQueue queue;
    return queue;
}

std::atomic<std::thread::id>& MainId() {
    static std::atomic<std::thread::id> id{std::this_thread::get_id()};
    return id;
}

// Pins the UI thread to the thread running static initialisation, i.e. the process's main thread.
[[maybe_unused]] const bool mainThreadPinned = (MainId().load(), true);

}  // namespace

void SetMainThreadId(std::thread::id id) {
    MainId().store(id);
}

std::thread::id MainThreadId() {
    return MainId().load();
}

bool IsMainThread() {
    return std::this_thread::get_id() == MainId().load();
}

void SetSynchronizeWakeup(std::function<void()> wakeup) {
    TSyncQueue& q = Queue();
    const std::lock_guard lock(q.mutex);
    q.wakeup = std::move(wakeup);
}

void Synchronize(const std::function<void()>& call) {
    if (IsMainThread()) {
        call();
        return;
    }
    TSyncQueue& q = Queue();
    TSyncCall item;
    item.call = &call;
    std::function<void()> wakeup;
    {
        const std::lock_guard lock(q.mutex);
        q.pending.push_back(&item);
        // Copied under the lock and called after it is released, so a wakeup that queues work or
        // installs a new callback cannot deadlock on this mutex.
        wakeup = q.wakeup;
    }
    if (wakeup) {
        wakeup();
    }
    std::unique_lock lock(q.mutex);
    q.finished.wait(lock, [&] { return item.done; });
    if (item.error) {
        std::rethrow_exception(item.error);
    }
}

bool CheckSynchronize() {
    if (!IsMainThread()) {
        return false;
    }
    TSyncQueue& q = Queue();
    bool ran = false;
    for (;;) {
        TSyncCall* item = nullptr;
        {
            const std::lock_guard lock(q.mutex);
            if (q.pending.empty()) {
                break;
            }
            item = q.pending.front();
            q.pending.pop_front();
        }
        try {
            (*item->call)();
        } catch (...) {
            // The exception goes back in the record and is rethrown on the waiting thread, so the
            // UI loop carries on with the next call.
            item->error = std::current_exception();
        }
        ran = true;
        {
            const std::lock_guard lock(q.mutex);
            item->done = true;
        }
        // Several threads may wait on the one condition, each for its own record, so all are woken
        // to check their flags.
        q.finished.notify_all();
    }
    return ran;
}
