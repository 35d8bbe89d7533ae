/*
 * The constructor starts a thread running FcInit; Wait joins it once, and the destructor calls
 * Wait.
 */
#include "platform/os/FontCacheWarmUp.h"

#include <fontconfig/fontconfig.h>

TFontCacheWarmUp::TFontCacheWarmUp() : worker_([] { FcInit(); }) {}

TFontCacheWarmUp::~TFontCacheWarmUp() {
    Wait();
}

void TFontCacheWarmUp::Wait() {
    if (worker_.joinable()) {
        worker_.join();
    }
}
