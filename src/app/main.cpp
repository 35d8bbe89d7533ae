#include <iostream>

#include "app/Application.h"
#include "app/StartupTimes.h"
#include "app/TerminalOptions.h"
#include "platform/dsound/SoundServerBuffer.h"
#include "platform/os/FontCacheWarmUp.h"

int main(int argc, char** argv) {
    StartupStamp("main");
    // Before the application object, which needs a display.
    if (const auto answered = AnswerTerminalOptions(argc, argv, std::cout)) {
        return *answered;
    }
    RequestSoundServerBuffer();
    // Side by side with the application object's connection to the display.
    TFontCacheWarmUp fontCaches;
    TVolnarApplication app(argc, argv);
    fontCaches.Wait();
    StartupStamp("application");
    return RunVolnar(app);
}
