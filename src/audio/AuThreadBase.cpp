#include "audio/AuThreadBase.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>

TAuThreadBase::~TAuThreadBase() {
    // A derived destructor must have ended the body already; this only guards against a leak.
    if (FThread.joinable()) {
        Terminate();
        FThread.join();
    }
}

void TAuThreadBase::Start() {
    FThread = std::thread([this] { Body(); });
    FThreadId.store(FThread.get_id());
}

void TAuThreadBase::Body() {
    FThreadId.store(std::this_thread::get_id());
    FNativeTid.store(static_cast<int>(::syscall(SYS_gettid)));
    ApplyPriority();
    Execute();
}

void TAuThreadBase::WaitFor() {
    if (FThread.joinable() && !IsCurrentThread()) {
        FThread.join();
    }
}

void TAuThreadBase::SetPriority(int priority) {
    FPriority.store(priority);
    ApplyPriority();
}

void TAuThreadBase::ApplyPriority() {
    const int tid = FNativeTid.load();
    if (tid == 0) {
        return;  // applied when the thread starts
    }
    // Linux threads of the normal scheduling class differ only in their nice value.
    const int nice = std::clamp(-FPriority.load() * 5, -19, 19);
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice);
}
