// The desktop's notification service (org.freedesktop.Notifications on the session bus), used
// where there is no tray to show balloons. UI thread only: every call is asynchronous and its
// answer arrives through the UI thread's event loop.
#pragma once

#include <QObject>
#include <QString>
#include <optional>

class QDBusPendingCallWatcher;

class TDesktopNotifications : public QObject {
    Q_OBJECT
public:
    static TDesktopNotifications& Instance();

    // Whether a notification service owns its name on the session bus now.
    bool Available() const;

    // Sends a notification shown for milliseconds. A replacing one takes the place of the last
    // replacing one still shown instead of stacking beside it (the song and "now playing").
    void Show(const QString& title, const QString& text, int milliseconds, bool replacing);

    // The body as the service shows it: plain text, with &, < and > escaped where the service
    // reads markup in bodies.
    static QString PlainBody(const QString& text, bool serviceReadsMarkup);

private:
    struct TNotice {
        QString Title;
        QString Text;
        int Milliseconds = 0;
        bool Replacing = false;
    };

    TDesktopNotifications() = default;
    void AskCapabilities();
    void Send(const TNotice& notice);
    void SendReplacing(const TNotice& notice);

    // Known once the service answered GetCapabilities; notices wait for it in order.
    std::optional<bool> readsMarkup_;
    bool askingCapabilities_ = false;
    QList<TNotice> waiting_;
    // The id of the last replacing notice, and the newest replacing notice held back while the
    // service has not yet told the id of the one before it.
    uint replaceId_ = 0;
    bool replacingInFlight_ = false;
    std::optional<TNotice> nextReplacing_;
};
