/*
 * Fetches Qt's X11 connection and flushes xcb's output buffer; with no X11 interface or
 * connection, nothing is sent.
 */
#include "platform/os/DisplayFlush.h"

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>
#include <QGuiApplication>

void FlushDisplayRequests() {
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 != nullptr && x11->connection() != nullptr) {
        xcb_flush(x11->connection());
    }
}
