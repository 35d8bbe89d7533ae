/*
 * Drives the portal's asynchronous handshake as a chain of slots. Bind subscribes to the Response
 * signal at the request path built from a fresh token, then calls CreateSession. OnSessionCreated
 * stores the session path, subscribes to Activated and calls BindShortcuts with a second token.
 * OnBound marks the shortcuts bound, and OnActivated passes matching activations to the handler.
 * Every failure goes to Unavailable, which logs only once, and the destructor closes a created
 * session without waiting.
 */
#include "platform/os/PortalShortcuts.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QtGlobal>

using namespace Qt::StringLiterals;

namespace {

const QString kService = u"org.freedesktop.portal.Desktop"_s;
const QString kPath = u"/org/freedesktop/portal/desktop"_s;
const QString kInterface = u"org.freedesktop.portal.GlobalShortcuts"_s;
const QString kRequestInterface = u"org.freedesktop.portal.Request"_s;

// One entry of BindShortcuts' a(sa{sv}).
struct TPortalShortcut {
    QString id;
    QVariantMap properties;
};

}  // namespace

// Declared so that QVariant can hold the struct and its list, which the BindShortcuts argument
// needs.
Q_DECLARE_METATYPE(TPortalShortcut)

namespace {

// Marshals one entry as a structure (sa{sv}): the id, then the property map.
QDBusArgument& operator<<(QDBusArgument& argument, const TPortalShortcut& shortcut) {
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, TPortalShortcut& shortcut) {
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

// session_handle may arrive as an object path or as a plain string; either way its text is
// returned.
QString PathOf(const QVariant& value) {
    if (value.metaType() == QMetaType::fromType<QDBusObjectPath>()) {
        return value.value<QDBusObjectPath>().path();
    }
    return value.toString();
}

}  // namespace

TPortalShortcuts::TPortalShortcuts(QDBusConnection bus, THandler handler, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), handler_(std::move(handler)) {
    qDBusRegisterMetaType<TPortalShortcut>();
    // Registering the list gives it the signature a(sa{sv}); both registrations happen before
    // OnSessionCreated marshals the list.
    qDBusRegisterMetaType<QList<TPortalShortcut>>();
}

TPortalShortcuts::~TPortalShortcuts() {
    if (!session_.isEmpty()) {
        // NoBlock sends Close without waiting for a reply, as the object is being destroyed.
        bus_.call(QDBusMessage::createMethodCall(kService, session_,
                                                 u"org.freedesktop.portal.Session"_s, u"Close"_s),
                  QDBus::NoBlock);
    }
}

QString TPortalShortcuts::RequestPath(const QString& token) const {
    // The portal's documented form: the caller's unique name without ':' and with '_' for '.'.
    QString sender = bus_.baseService();
    // Example: the unique name ":1.42" becomes "1_42", so token "volnar1" gives
    // "/org/freedesktop/portal/desktop/request/1_42/volnar1".
    sender.remove(0, sender.startsWith(u':') ? 1 : 0).replace(u'.', u'_');
    return kPath + u"/request/"_s + sender + u'/' + token;
}

QString TPortalShortcuts::NextToken() {
    // Counts up per object, giving "volnar1", "volnar2" and so on, so each request gets a path of
    // its own.
    return u"volnar"_s + QString::number(++tokens_);
}

void TPortalShortcuts::Unavailable(const QString& why) {
    // reported_ limits the warning to one line, however many steps fail.
    if (!reported_) {
        reported_ = true;
        qWarning("Global hot keys are unavailable: %s", qUtf8Printable(why));
    }
}

void TPortalShortcuts::Bind(QList<TShortcut> shortcuts) {
    shortcuts_ = std::move(shortcuts);
    if (!bus_.isConnected()) {
        Unavailable(u"no session bus for the desktop portal."_s);
        return;
    }
    const QString token = NextToken();
    // Listening before asking: the answer may come before the call returns.
    bus_.connect(kService, RequestPath(token), kRequestInterface, u"Response"_s, this,
                 SLOT(OnSessionCreated(uint, QVariantMap)));
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, u"CreateSession"_s);
    call << QVariantMap{{u"handle_token"_s, token},
                        {u"session_handle_token"_s, u"volnar_session"_s}};
    // The watcher reports only a failed call; success arrives later as the Response signal.
    // Parenting it to this deletes it with the object if no reply comes.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        if (w->isError()) {
            Unavailable(u"the desktop offers no GlobalShortcuts portal ("_s + w->error().message() +
                        u')');
        }
    });
}

void TPortalShortcuts::OnSessionCreated(uint response, const QVariantMap& results) {
    // Any non-zero response means no session was created.
    if (response != 0) {
        Unavailable(u"the desktop portal refused a shortcuts session."_s);
        return;
    }
    session_ = PathOf(results.value(u"session_handle"_s));
    if (session_.isEmpty()) {
        Unavailable(u"the desktop portal gave no shortcuts session."_s);
        return;
    }
    // Subscribed before BindShortcuts so that no activation after binding is missed; OnActivated
    // drops signals for other sessions.
    bus_.connect(kService, kPath, kInterface, u"Activated"_s, this,
                 SLOT(OnActivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));

    QList<TPortalShortcut> list;
    for (const TShortcut& shortcut : shortcuts_) {
        list.append({shortcut.Id,
                     {{u"description"_s, shortcut.Description},
                      {u"preferred_trigger"_s, shortcut.Trigger}}});
    }
    const QString token = NextToken();
    bus_.connect(kService, RequestPath(token), kRequestInterface, u"Response"_s, this,
                 SLOT(OnBound(uint, QVariantMap)));
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, u"BindShortcuts"_s);
    // Arguments in order: session handle, the shortcut list, an empty parent window, and options
    // carrying the token.
    call << QVariant::fromValue(QDBusObjectPath(session_)) << QVariant::fromValue(list) << QString()
         << QVariantMap{{u"handle_token"_s, token}};
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        if (w->isError()) {
            Unavailable(u"the desktop portal did not bind the shortcuts ("_s +
                        w->error().message() + u')');
        }
    });
}

void TPortalShortcuts::OnBound(uint response, const QVariantMap& /*results*/) {
    if (response != 0) {
        // The user declined in the desktop's dialog: no hot keys, as they chose.
        Unavailable(u"the shortcuts were not confirmed."_s);
        return;
    }
    bound_ = true;
}

void TPortalShortcuts::OnActivated(const QDBusObjectPath& session, const QString& id,
                                   qulonglong /*timestamp*/, const QVariantMap& /*options*/) {
    // Activations for other sessions are ignored, and so is any that arrives while the handler is
    // empty.
    if (session.path() != session_ || !handler_) {
        return;
    }
    // Copied: the handler may end this object.
    const THandler handler = handler_;
    handler(id);
}
