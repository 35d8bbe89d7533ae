// The program update's two flags, shared by the first station start, the close of the main
// window and the tray balloon. UI thread only.
#pragma once

// The automatic update check waits for the first station start of the run.
inline bool UpdateCheckPending = true;
// A click on the tray balloon would start an update download.
inline bool UpdateOffered = false;
