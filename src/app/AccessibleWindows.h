// Screen readers see the program's own top-level windows as windows.
#pragma once

// Qt gives a plain top-level QWidget the role of a client area ("filler" to AT-SPI), so a screen
// reader would not announce the main window, the compact view, the info popup or the search
// results as windows. Installs a factory that gives them the window role. Call once, before the
// first window is created.
void InstallAccessibleWindows();
