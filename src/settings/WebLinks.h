// The help menu's web pages and the About box: the addresses and contact lines kept in
// settings.ini's section [Links], the About box's text, and opening an address in the desktop's
// browser.
#pragma once

#include <QString>

// Names the program when settings.ini gives no contact lines of its own.
extern const QString DefaultContactLines;

struct TWebLinks {
    QString AddStation;                     // the page for suggesting a new station
    QString Site;                           // the program's web site
    QString Discussion;                     // the program's discussion group
    QString Ringtones;                      // the ringtones page
    QString Contact = DefaultContactLines;  // the About box's last lines
};

// The contact lines as settings.ini holds them: a line break is written "\n" (a backslash and
// an n), and read back as a line break.
QString EscapeLineBreaks(const QString& text);
QString UnescapeLineBreaks(const QString& text);

// True for an address the help menu opens: an absolute http or https address with a host.
bool IsWebAddress(const QString& address);

// Opens an http or https address with the desktop's default handler (the browser); any other
// address is not opened. False when nothing was opened.
bool OpenWebLink(const QString& address);

// The About box's text: the version line, the working stations (working of loaded) and the
// contact lines, with single LF line breaks.
QString AboutText(int working, int loaded, const QString& contact);
