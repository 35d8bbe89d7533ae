#include "playback/PlayIndicators.h"

#include <QApplication>
#include <QGuiApplication>
#include <array>

#include "app/Forms.h"
#include "app/MainForm.h"
#include "catalogue/Pictures.h"
#include "views/CompactForm.h"

#if __has_include(<xcb/xcb.h>)
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#define VOLNAR_HAS_XCB 1
#else
#define VOLNAR_HAS_XCB 0
#endif

using namespace Qt::StringLiterals;

const QString OfferPlayText = u"Воспроизвести"_s;
const QString OfferPauseText = u"Приостановить"_s;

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

void TrayIconFromApplication() {
    if (Form1 == nullptr) {
        return;
    }
    const QIcon icon = QApplication::windowIcon();
    if (Form1->JvTrayIcon1->icon().cacheKey() != icon.cacheKey()) {
        Form1->JvTrayIcon1->setIcon(icon);
    }
}

void SetCompactPlayButton(bool playing) {
    QString hint = playing ? OfferPauseText : OfferPlayText;
    if (CompactF != nullptr) {
        CompactF->ImagePlayAndPause->SetPicture(playing ? CompactF->iPause : CompactF->iPlay);
        CompactF->ImagePlayAndPause->SetHint(hint);
        hint = CompactF->ImagePlayAndPause->Hint();
    }
    if (Form1 != nullptr) {
        Form1->N6->setText(hint);
    }
}

void SetApplicationTitle(const QString& title) {
    if (Form1 == nullptr) {
        return;
    }
    Form1->setWindowIconText(title);
#if VOLNAR_HAS_XCB
    // Qt leaves the property change in its output buffer until the next event of the window
    // comes in, which may be seconds later; task bars are to see the station when it starts.
    if (const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
        if (xcb_connection_t* connection = x11->connection()) {
            xcb_flush(connection);
        }
    }
#endif
}
