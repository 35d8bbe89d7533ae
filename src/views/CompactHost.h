// What the compact view needs of the main window it stands in for: the main volume slider and
// mute, the way back to the main window, and the hiding that a "-tray" start leaves pending.
// Implemented by the main window and handed to the compact view at its construction; the main
// window outlives it. UI thread only.
#pragma once

class QSlider;

class ICompactHost {
public:
    virtual ~ICompactHost() = default;

    // The compact slider was moved by the user: the main slider's change handler runs with it as
    // the sender, which hands its position to the engine.
    virtual void CompactVolumeChanged(QSlider* sender) = 0;
    // Toggles the check mark of the mute item and runs its handler, as a click on it would.
    virtual void ToggleMute() = 0;
    // The main volume slider takes this position; its own change handler tells the engine.
    // This slider's thumb follows while it shows.
    virtual void SetVolumePosition(int position) = 0;
    // Restores, shows and raises the main window.
    virtual void ShowMainWindow() = 0;
    // After a "-tray" start the main window is still to be hidden: it is hidden now, once.
    virtual void FinishHideToTray() = 0;
};
