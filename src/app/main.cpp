#include <iostream>

#include "app/Application.h"
#include "app/StartupTimes.h"
#include "app/TerminalOptions.h"
#include "platform/dsound/SoundServerBuffer.h"

int main(int argc, char** argv) {
    StartupStamp("main");
    // Before the application object, which needs a display.
    if (const auto answered = AnswerTerminalOptions(argc, argv, std::cout)) {
        return *answered;
    }
    RequestSoundServerBuffer();
    TVolnarApplication app(argc, argv);
    StartupStamp("application");
    return RunVolnar(app);
}
