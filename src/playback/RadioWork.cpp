#include "playback/RadioWork.h"

#include "app/MainForm.h"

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

// The status line's refresh and the main window's volume handlers, which the compact view calls,
// likewise wait for the playback feature that defines them.

void UpdateNowPlaying() {}

void TForm1::TrackBar1Change(QSlider* /*Sender*/) {}

void TForm1::MuteClick() {}
