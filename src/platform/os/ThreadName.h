// Names the calling thread as `top -H`, perf and /proc/PID/task/*/comm show it, so that the
// engine's threads can be told apart when their CPU and wake-ups are measured. Header only and
// free of Qt, for the engine's threads as for the rest.
#pragma once

#include <pthread.h>

// At most 15 characters are kept (the kernel's limit).
inline void NameThisThread(const char* name) {
    pthread_setname_np(pthread_self(), name);
}
