#include "platform/dsound/SoundServerBuffer.h"

#include <cstdlib>
#include <string>

void RequestSoundServerBuffer() {
    // libpulse reads the variable when a stream connects; setting it later, with other threads
    // running, would race their reads of the environment.
    const std::string depth = std::to_string(kSoundServerBufferMs);
    ::setenv("PULSE_LATENCY_MSEC", depth.c_str(), /*overwrite=*/0);
}
