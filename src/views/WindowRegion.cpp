#include "views/WindowRegion.h"

#include <QWidget>
#include <algorithm>

QRegion RoundRectRegion(const QRect& rect, int ellipseWidth, int ellipseHeight) {
    if (rect.isEmpty()) {
        return {};
    }
    const int w = std::clamp(ellipseWidth, 0, rect.width());
    const int h = std::clamp(ellipseHeight, 0, rect.height());
    if (w == 0 || h == 0) {
        return QRegion(rect);
    }
    // A cross of two bands covers all but the corners; each corner is the matching quarter of a
    // w x h ellipse placed in that corner.
    QRegion region(rect.adjusted(w / 2, 0, -(w / 2), 0));
    region += QRect(rect.left(), rect.top() + h / 2, rect.width(), rect.height() - 2 * (h / 2));
    const int right = rect.right() + 1 - w;
    const int bottom = rect.bottom() + 1 - h;
    for (const QPoint corner : {rect.topLeft(), QPoint(right, rect.top()),
                                QPoint(rect.left(), bottom), QPoint(right, bottom)}) {
        region += QRegion(QRect(corner, QSize(w, h)), QRegion::Ellipse);
    }
    return region;
}

void CreateWindowsRegions(int X, int Y, QWidget* RegionHandle) {
    if (RegionHandle == nullptr) {
        return;
    }
    // The corners' ellipse is as high as the strip, so its ends are rounded from top to bottom.
    RegionHandle->setMask(
        RoundRectRegion(QRect(QPoint(X, Y + 14), QPoint(X + 209, Y + 41)), 8, 28));
    RegionHandle->update();
}
