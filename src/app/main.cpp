#include <malloc.h>

#include <iostream>

#include "app/Application.h"
#include "app/TerminalOptions.h"
#include "platform/dsound/SoundServerBuffer.h"

int main(int argc, char** argv) {
    // glibc gives threads that allocate at the same time arenas of their own, up to eight per
    // core, and each keeps the memory freed into it. Qt's, GStreamer's and the engine's threads
    // allocate little and seldom at once: two arenas serve them with less memory held.
    mallopt(M_ARENA_MAX, 2);
    // Before the application object, which needs a display.
    if (const auto answered = AnswerTerminalOptions(argc, argv, std::cout)) {
        return *answered;
    }
    RequestSoundServerBuffer();
    TVolnarApplication app(argc, argv);
    return RunVolnar(app);
}
