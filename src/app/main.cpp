#include <iostream>

#include "app/Application.h"
#include "app/TerminalOptions.h"
#include "platform/dsound/SoundServerBuffer.h"

int main(int argc, char** argv) {
    // Before the application object, which needs a display.
    if (const auto answered = AnswerTerminalOptions(argc, argv, std::cout)) {
        return *answered;
    }
    RequestSoundServerBuffer();
    TVolnarApplication app(argc, argv);
    return RunVolnar(app);
}
