/*
 * PlaceOnScreens returns the wanted rectangle unchanged when there are no screens or when Visible
 * accepts one of them. Otherwise it keeps the rectangle's size and centres it on the first screen
 * in the list.
 */
#include "settings/WindowPlacement.h"

#include <algorithm>

namespace {

qint64 Area(const QRect& rect) {
    return rect.isEmpty() ? 0 : static_cast<qint64>(rect.width()) * rect.height();
}

bool Visible(const QRect& wanted, const QList<QRect>& screens, bool saved) {
    for (const QRect& screen : screens) {
        if (saved ? Area(screen.intersected(wanted)) * 2 >= Area(wanted)
                  : screen.contains(wanted)) {
            return true;
        }
    }
    return false;
}

}  // namespace

QRect PlaceOnScreens(const QRect& wanted, const QList<QRect>& screens, bool saved) {
    if (screens.isEmpty() || Visible(wanted, screens, saved)) {
        return wanted;
    }
    const QRect& primary = screens.first();
    // A 2000-wide window on a 1920-wide primary gives max(0, -40) = 0, so its left edge sits on
    // the primary's left edge.
    const int left = primary.left() + std::max(0, (primary.width() - wanted.width()) / 2);
    const int top = primary.top() + std::max(0, (primary.height() - wanted.height()) / 2);
    return {QPoint(left, top), wanted.size()};
}
