/*
 * Routes each notification to one place, in a fixed order of choices made in Show. With the
 * settings dialog's balloon box unticked it is a modal message box. Otherwise it is a tray balloon
 * when the main window reports a tray, then a desktop notification when that service is available,
 * and last an error message box or a status-line notice. ShowNotification and
 * ShowReplacingNotification differ only in whether a desktop notification takes the place of the
 * previous one. With no main window registered, the balloon path shows nothing.
 */
#include "settings/Notifications.h"

#include <QMessageBox>
#include <QSystemTrayIcon>

#include "app/Forms.h"
#include "settings/DesktopNotifications.h"
#include "settings/NotificationTarget.h"
#include "settings/SettingsForm.h"

using namespace Qt::StringLiterals;

namespace {

// NotifyKind values arrive as plain ints; None and any value outside the enum give a balloon
// without an icon.
QSystemTrayIcon::MessageIcon BalloonIcon(int kind) {
    switch (kind) {
        case static_cast<int>(NotifyKind::Error):
            return QSystemTrayIcon::Critical;
        case static_cast<int>(NotifyKind::Information):
            return QSystemTrayIcon::Information;
        case static_cast<int>(NotifyKind::Warning):
            return QSystemTrayIcon::Warning;
        default:
            return QSystemTrayIcon::NoIcon;
    }
}

void ShowMessageBox(const QString& title, const QString& text) {
    QWidget* owner =
        ActiveNotificationTarget != nullptr ? ActiveNotificationTarget->MessageOwner() : nullptr;
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Ok, owner);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void Show(const QString& title, const QString& text, int kind, int delayMs, bool replacing) {
    // The dialog's box is the setting; before the dialog exists its designed state (on) holds.
    const bool balloons = SettingsF == nullptr || SettingsF->chShowBalloons->isChecked();
    if (!balloons) {
        ShowMessageBox(title, text);
        return;
    }
    // Without a registered main window there is no tray, status line or message owner, so the
    // notice is dropped; the message-box branch above still runs then, with no owner.
    if (ActiveNotificationTarget == nullptr) {
        return;
    }
    if (ActiveNotificationTarget->HasTray()) {
        // A tray that takes no balloons shows nothing, as it would refuse them anyway.
        if (QSystemTrayIcon::supportsMessages()) {
            ActiveNotificationTarget->ShowBalloon(CutForTray(title, TrayTitleLimit),
                                                  CutForTray(text, TrayTextLimit),
                                                  BalloonIcon(kind), delayMs);
        }
        return;
    }
    TDesktopNotifications& desktop = TDesktopNotifications::Instance();
    if (desktop.Available()) {
        desktop.Show(title, text, delayMs, replacing);
        return;
    }
    // Nowhere to show a balloon: an error must still reach the user, the rest may pass by.
    if (kind == static_cast<int>(NotifyKind::Error)) {
        ShowMessageBox(title, text);
    } else {
        ActiveNotificationTarget->ShowStatusNotice(text, delayMs);
    }
}

}  // namespace

QString CutForTray(const QString& text, int limit) {
    if (text.size() <= limit) {
        return text;
    }
    qsizetype end = limit;
    // Example: a 300-character text cut to 255 whose character at index 254 is a high surrogate
    // keeps only 254 characters, so the pair's low half is never left out on its own.
    if (end > 0 && text.at(end - 1).isHighSurrogate()) {
        --end;
    }
    return text.left(end);
}

void ShowNotification(const QString& title, const QString& text, int kind, int delayMs) {
    // Only texts that begin with the now-playing prefix replace their predecessor; every other
    // notice stacks beside the earlier ones.
    Show(title, text, kind, delayMs, text.startsWith(u"Сейчас играет: "_s));
}

void ShowReplacingNotification(const QString& title, const QString& text, int kind, int delayMs) {
    Show(title, text, kind, delayMs, true);
}
