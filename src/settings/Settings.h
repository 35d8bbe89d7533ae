// Moving the options between "settings.ini" and the places where they live while the program
// runs: the settings dialog's controls, the main window's volume slider, its auto-removal timer
// and its frame, and the two server addresses.
#pragma once

// Reads "settings.ini" once at start. Without the file nothing changes; a missing key or an
// unreadable number gives that key's default.
void LoadSettings();

// Writes "settings.ini", keeping every line it does not own. The volume is written only while
// saving it is switched on.
void SaveSettings();
