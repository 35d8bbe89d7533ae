/*
 * Sends notifications to the freedesktop notification service on the session bus, every call
 * asynchronous. Show holds notices in waiting_ until a single GetCapabilities answer sets
 * readsMarkup_, then releases them in order. After that, notices go straight out. Replacing
 * notices pass through SendReplacing, which keeps one replacing Notify outstanding at a time. Its
 * reply supplies replaceId_ for the next one, and newer notices that arrive meanwhile collapse
 * into nextReplacing_. PlainBody escapes bodies when the service reads markup.
 */
#include "settings/DesktopNotifications.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QStringList>
#include <QVariantMap>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// Service name, object path and interface that ServiceCall puts on every method call.
const QString kService = u"org.freedesktop.Notifications"_s;
const QString kPath = u"/org/freedesktop/Notifications"_s;
const QString kInterface = u"org.freedesktop.Notifications"_s;
// The installed icon's name in the icon theme.
const QString kIconName = u"volnar"_s;
// Sent as the application name, the first argument of Notify.
const QString kAppName = u"Volnar"_s;

QDBusMessage ServiceCall(const QString& method) {
    return QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
}

}  // namespace

TDesktopNotifications& TDesktopNotifications::Instance() {
    // Created at the first call and kept until the program ends. The private constructor leaves
    // this as the only instance.
    static TDesktopNotifications instance;
    return instance;
}

bool TDesktopNotifications::Available() const {
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus, no call is attempted.
    if (!bus.isConnected() || bus.interface() == nullptr) {
        return false;
    }
    // A synchronous query to the bus daemon: true only when some process owns the service name
    // now.
    const QDBusReply<bool> owned = bus.interface()->isServiceRegistered(kService);
    return owned.isValid() && owned.value();
}

// Example with markup: "a < b & c" becomes "a &lt; b &amp; c".
QString TDesktopNotifications::PlainBody(const QString& text, bool serviceReadsMarkup) {
    if (!serviceReadsMarkup) {
        return text;
    }
    QString body;
    body.reserve(text.size());
    for (const QChar c : text) {
        if (c == u'&') {
            body += u"&amp;"_s;
        } else if (c == u'<') {
            body += u"&lt;"_s;
        } else if (c == u'>') {
            body += u"&gt;"_s;
        } else {
            body += c;
        }
    }
    return body;
}

void TDesktopNotifications::Show(const QString& title, const QString& text, int milliseconds,
                                 bool replacing) {
    const TNotice notice{title, text, milliseconds, replacing};
    // This tests whether the answer is known, not its value. Once the service has answered "no
    // markup", notices no longer wait.
    if (!readsMarkup_) {
        waiting_.append(notice);
        // Further calls while the question is pending only queue their notice.
        AskCapabilities();
        return;
    }
    if (replacing) {
        SendReplacing(notice);
    } else {
        Send(notice);
    }
}

void TDesktopNotifications::AskCapabilities() {
    if (askingCapabilities_) {
        return;
    }
    askingCapabilities_ = true;
    auto* watcher = new QDBusPendingCallWatcher(
        QDBusConnection::sessionBus().asyncCall(ServiceCall(u"GetCapabilities"_s)), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                const QDBusPendingReply<QStringList> reply = *call;
                // A service that does not say what it can is taken to show plain text only:
                // no markup.
                readsMarkup_ = !reply.isError() && reply.value().contains(u"body-markup"_s);
                askingCapabilities_ = false;
                // waiting_ is emptied before sending. Send never queues, so nothing is added while
                // this loop runs.
                const QList<TNotice> waiting = std::exchange(waiting_, {});
                for (const TNotice& notice : waiting) {
                    if (notice.Replacing) {
                        SendReplacing(notice);
                    } else {
                        Send(notice);
                    }
                }
            });
}

void TDesktopNotifications::SendReplacing(const TNotice& notice) {
    // Example: replacing notices A, B and C arrive quickly. A is sent, B is held, then C
    // overwrites B. When A's reply arrives, C goes out with A's id and B is never shown.
    if (replacingInFlight_) {
        // Only the newest counts; it goes once the id of the one it replaces is known.
        nextReplacing_ = notice;
        return;
    }
    replacingInFlight_ = true;
    Send(notice);
}

void TDesktopNotifications::Send(const TNotice& notice) {
    QDBusMessage call = ServiceCall(u"Notify"_s);
    // No urgency hint: a critical notification would stay until dismissed, not for its time.
    QVariantMap hints;
    hints.insert(u"desktop-entry"_s, u"volnar"_s);
    // Notify arguments in order: app name, id to replace (0 asks for a new notification), icon,
    // summary, body, no actions, hints and expiry in milliseconds. By the time a notice is sent,
    // readsMarkup_ is known.
    call << kAppName << static_cast<uint>(notice.Replacing ? replaceId_ : 0) << kIconName
         << notice.Title << PlainBody(notice.Text, readsMarkup_.value_or(false)) << QStringList()
         << hints << static_cast<int>(notice.Milliseconds);
    auto* watcher =
        new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    const bool replacing = notice.Replacing;
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, replacing](QDBusPendingCallWatcher* done) {
                done->deleteLater();
                // Replies to non-replacing notices are not used, so their ids never become
                // replaceId_.
                if (!replacing) {
                    return;
                }
                const QDBusPendingReply<uint> reply = *done;
                // On an error the previous id stays, but the chain still moves on to any held
                // notice.
                if (!reply.isError()) {
                    replaceId_ = reply.value();
                }
                replacingInFlight_ = false;
                if (nextReplacing_) {
                    // The held notice is taken out before resending, so SendReplacing can store a
                    // newer one afresh.
                    const TNotice next = *std::exchange(nextReplacing_, std::nullopt);
                    SendReplacing(next);
                }
            });
}
