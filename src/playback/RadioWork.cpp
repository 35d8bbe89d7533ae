#include "playback/RadioWork.h"

// No engine is linked into this build yet: the operations accept their calls and report the
// truth, that nothing plays. The engines replace these bodies.

void PlayStream(const QString& /*address*/) {}

void StopPlayback() {}

void PausePlayback() {}

void ResumePlayback() {}

void PlayRandomStation(bool /*notify*/) {}

bool IsPlaying() {
    return false;
}
