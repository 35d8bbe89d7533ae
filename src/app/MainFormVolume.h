// The volume of whichever engine plays, set through the main window's slider and the compact
// view's slider, and mute, a check item of the tray menu that moves the sliders to their minimum
// and back. The handlers are TForm1 members, defined in MainFormVolume.cpp. UI thread only.
#pragma once

class TForm1;

// Connects the main slider, the speaker button and the mute item to their handlers.
void ConnectVolumeControls(TForm1& form);
