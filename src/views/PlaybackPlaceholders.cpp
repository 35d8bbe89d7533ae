// Placeholders for the volume and status-line handlers that the compact view calls, until the
// playback feature that owns them is merged; delete this file then. They do nothing, which is
// what this build can do without an engine.
#include "app/MainForm.h"
#include "playback/RadioWork.h"

void TForm1::TrackBar1Change(QSlider* /*Sender*/) {}

void TForm1::MuteClick() {}

void UpdateNowPlaying() {}
