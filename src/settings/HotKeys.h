// The six global hot keys: play or pause, hide or show the main window, mute, a random station,
// volume down and volume up. On X11 they are key grabs on the root window; on Wayland they are
// offered through the desktop portal's GlobalShortcuts, where the user confirms them; elsewhere
// there are none, and the program's log says so once. UI thread only.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

// The ids, as the handler receives them.
enum class THotKeyId : int {
    PlayPause = 1,
    ShowHide = 2,
    Mute = 3,
    RandomStation = 4,
    VolumeDown = 5,
    VolumeUp = 6,
};

struct THotKeyDefinition {
    int Id;
    std::uint16_t Modifiers;  // X key masks (TX11HotKeys::kControl, kShift)
    std::uint32_t Keysym;
    QString PortalId;     // the portal's shortcut id
    QString Description;  // shown by the desktop's shortcut dialog
    QString Trigger;      // the portal's preferred trigger, the same combination
};

// The combinations in id order.
const std::vector<THotKeyDefinition>& HotKeyDefinitions();

// The main window's handler of a pressed hot key; ids outside 1..6 are to be ignored.
using THotKeyHandler = std::function<void(int id)>;
void InstallHotKeyHandler(THotKeyHandler handler);

// Takes the six combinations, in id order; one another program holds is skipped silently. With
// FBHotKeys ticked, the program's own are released first.
void RegisterHotKeys();
// Releases exactly what RegisterHotKeys took.
void UnregisterHotKeys();
