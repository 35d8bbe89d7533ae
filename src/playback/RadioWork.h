// The playback operations on the selected engine, as the windows, the tray menu and the hot keys
// call them. They forward to the program's player (playback/Player.h) and do nothing while there
// is none. UI thread only.
#pragma once

#include <QString>

// Starts playing address on the engine chosen by PlayerBackend.
void PlayStream(const QString& address);
void StopPlayback();
void PausePlayback();
void ResumePlayback();
// Plays a random station of the station list; with notify the user is told which one.
void PlayRandomStation(bool notify);
// Whether the engine is playing now.
bool IsPlaying();

// Refreshes the status line, the application title, CurrentStreamUrl and the station info popup
// from what the engine reports as playing.
void UpdateNowPlaying();
