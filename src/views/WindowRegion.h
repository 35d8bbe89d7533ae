// The rounded outline the borderless windows of the compact view are cut to: the window keeps its
// rectangle for placement, but only the rounded strip inside it is drawn and takes the mouse.
#pragma once

#include <QRect>
#include <QRegion>

class QWidget;

// The pixels of a rectangle with rounded corners, each corner a quarter of an ellipse of
// ellipseWidth x ellipseHeight (clamped to the rectangle). The right and bottom edges of rect
// belong to it, as QRect counts them.
QRegion RoundRectRegion(const QRect& rect, int ellipseWidth, int ellipseHeight);

// Cuts RegionHandle to the strip from (X, Y + 14) to (X + 210, Y + 42), right and bottom edges
// excluded, with corner ellipses of 8 x 28, and repaints it.
void CreateWindowsRegions(int X, int Y, QWidget* RegionHandle);
