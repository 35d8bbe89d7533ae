/*
 * Converts the contact lines to and from their one-line form in settings.ini, checks an address
 * before handing it to the desktop, and builds the About text from the program constants.
 */
#include "settings/WebLinks.h"

#include <QDesktopServices>
#include <QUrl>

#include "settings/Vars.h"

using namespace Qt::StringLiterals;

const QString DefaultContactLines = ProductName + u" — свободный проигрыватель интернет-радио."_s;

QString EscapeLineBreaks(const QString& text) {
    QString escaped = text;
    // CR LF and a lone CR are first turned into LF, so every break, whatever its form, is written
    // as the same two characters.
    escaped.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n');
    return escaped.replace(u"\n"_s, u"\\n"_s);
}

QString UnescapeLineBreaks(const QString& text) {
    QString lines = text;
    return lines.replace(u"\\n"_s, u"\n"_s);
}

bool IsWebAddress(const QString& address) {
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // StrictMode makes a malformed address invalid instead of repairing it, and the scheme is
    // compared without regard to case.
    return url.isValid() && (scheme == u"http"_s || scheme == u"https"_s) && !url.host().isEmpty();
}

bool OpenWebLink(const QString& address) {
    if (!IsWebAddress(address)) {
        return false;
    }
    return QDesktopServices::openUrl(QUrl(address.trimmed(), QUrl::StrictMode));
}

QString AboutText(int working, int loaded, const QString& contact) {
    return ProductName + u' ' + ProductVersion + u" Build "_s + QString::number(BuildNumber) +
           u"\n\nРабочих радиостанций: "_s + QString::number(working) + u" из "_s +
           QString::number(loaded) + u"\n\n"_s + contact;
}
