// Where the main window goes at start: its designed or saved place, unless that would leave it
// out of sight.
#pragma once

#include <QList>
#include <QRect>

// The client rectangle for a window that wants `wanted`, given the screens' available areas
// (primary first). A first start's designed place must lie wholly on one screen, a saved place at
// least half on one; otherwise the window is centred on the primary screen's available area
// (its top-left corner kept on it when the window is the larger).
QRect PlaceOnScreens(const QRect& wanted, const QList<QRect>& screens, bool saved);
