#include "app/PlayIndicators.h"

#include <QApplication>
#include <array>

#include "catalogue/Pictures.h"

using namespace Qt::StringLiterals;

const QIcon& PlayIndicatorIcon(TPlayIcon kind) {
    // Made once: an icon made anew each time would count as a change for every comparison below
    // and resend the pictures to the window system.
    static const std::array<QIcon, 4> icons{
        QIcon(UiPicture(u"play"_s)),
        QIcon(UiPicture(u"pause"_s)),
        QIcon(UiPicture(u"idle"_s)),
        QIcon(UiPicture(u"wait"_s)),
    };
    return icons.at(static_cast<std::size_t>(kind));
}

void SetApplicationIcon(TPlayIcon kind) {
    const QIcon& icon = PlayIndicatorIcon(kind);
    // Timers set the same icon again and again; every real change reaches every window.
    if (QApplication::windowIcon().cacheKey() != icon.cacheKey()) {
        QApplication::setWindowIcon(icon);
    }
}
