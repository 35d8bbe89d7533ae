// Global shortcuts through the XDG desktop portal (org.freedesktop.portal.GlobalShortcuts), the
// way a Wayland desktop offers them: a session is created, the shortcuts are bound with their
// preferred triggers (the desktop asks the user to confirm them), and every activation arrives as
// the portal's Activated signal. Without the portal, one line in the log says so and nothing
// else happens; input devices are never read.
//
// Threads: UI thread only; every portal call is asynchronous.
#pragma once

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>

class TPortalShortcuts : public QObject {
    Q_OBJECT
public:
    struct TShortcut {
        QString Id;
        QString Description;
        QString Trigger;  // e.g. "CTRL+F12"
    };
    using THandler = std::function<void(const QString& id)>;

    // handler runs on the UI thread with the id of every activated shortcut.
    TPortalShortcuts(QDBusConnection bus, THandler handler, QObject* parent = nullptr);
    // Closes the portal session.
    ~TPortalShortcuts() override;
    TPortalShortcuts(const TPortalShortcuts&) = delete;
    TPortalShortcuts& operator=(const TPortalShortcuts&) = delete;

    // Starts creating the session and binding the shortcuts.
    void Bind(QList<TShortcut> shortcuts);
    // Whether the portal has bound the shortcuts (its answer to BindShortcuts came).
    bool Bound() const { return bound_; }

private Q_SLOTS:
    void OnSessionCreated(uint response, const QVariantMap& results);
    void OnBound(uint response, const QVariantMap& results);
    void OnActivated(const QDBusObjectPath& session, const QString& id, qulonglong timestamp,
                     const QVariantMap& options);

private:
    // The object path the portal answers a request with this token on.
    QString RequestPath(const QString& token) const;
    QString NextToken();
    void Unavailable(const QString& why);

    QDBusConnection bus_;
    THandler handler_;
    QList<TShortcut> shortcuts_;
    QString session_;
    int tokens_ = 0;
    bool bound_ = false;
    bool reported_ = false;
};
