// The notification routine every part of the program reports through.
#pragma once

#include <QString>

enum class NotifyKind { None = 0, Error = 1, Information = 2, Warning = 3 };

// A balloon at the tray icon when balloons are switched on in the settings (title cut to 63
// characters, text to 255); otherwise a modal message box with the question icon, owned by the
// main window, that the caller waits for.
void ShowNotification(const QString& title, const QString& text, int kind, int delayMs);

// The tray takes at most this many characters of a balloon's title and text.
inline constexpr int TrayTitleLimit = 63;
inline constexpr int TrayTextLimit = 255;

// The first limit characters of text, never splitting a surrogate pair.
QString CutForTray(const QString& text, int limit);
