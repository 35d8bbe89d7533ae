// The notification routine every part of the program reports through.
#pragma once

#include <QString>

enum class NotifyKind { None = 0, Error = 1, Information = 2, Warning = 3 };

// With balloons switched on in the settings: a balloon at the tray icon where the desktop has a
// tray (title cut to 63 characters, text to 255); else a notification of the desktop's
// notification service where there is one; else an error becomes the message box and the rest
// show in the status line for delayMs. With balloons off: a modal message box with the question
// icon, owned by the main window, that the caller waits for.
// "Сейчас играет: " notices take the place of the previous one of their sort.
void ShowNotification(const QString& title, const QString& text, int kind, int delayMs);

// The same for notices that take the place of the previous such notice instead of stacking beside
// it (the song titles, "Сейчас играет").
void ShowReplacingNotification(const QString& title, const QString& text, int kind, int delayMs);

// The tray takes at most this many characters of a balloon's title and text.
inline constexpr int TrayTitleLimit = 63;
inline constexpr int TrayTextLimit = 255;

// The first limit characters of text, never splitting a surrogate pair.
QString CutForTray(const QString& text, int limit);
