// Loads fontconfig's configuration and font caches on a thread of its own while the application
// object connects to the display. The first text the main window measures otherwise waits for
// them on the UI thread (about 8 ms of parsing configuration files and mapping caches, a tenth of
// the program's start); fontconfig keeps one process-wide configuration, which Qt then finds
// loaded.
//
// Threads: created and waited for on the UI thread, before any window exists; the worker calls
// fontconfig alone, which publishes its configuration atomically.
#pragma once

#include <thread>

class TFontCacheWarmUp {
public:
    TFontCacheWarmUp();
    // Waits for the worker if Wait has not.
    ~TFontCacheWarmUp();

    TFontCacheWarmUp(const TFontCacheWarmUp&) = delete;
    TFontCacheWarmUp& operator=(const TFontCacheWarmUp&) = delete;

    // Returns once the configuration is loaded (at once when it already is).
    void Wait();

private:
    std::thread worker_;
};
