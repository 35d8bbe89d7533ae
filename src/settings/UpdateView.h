// What the program update needs of the main window: its caption, its download component, its
// update checks, and the progress bar in the status line's place. Implemented by the main
// window, which registers itself while it exists. UI thread only.
#pragma once

#include <QString>

class TUpdateCheck;
class TWebCopy;

class IUpdateView {
public:
    virtual ~IUpdateView() = default;

    virtual void SetCaption(const QString& caption) = 0;
    // The component whose first item downloads the update file (WebCopy1).
    virtual TWebCopy& UpdateDownloader() = 0;
    // The update checks of this window's run.
    virtual TUpdateCheck& UpdateChecks() = 0;
    // Hides the status line and shows the update's progress bar in its place.
    virtual void ShowUpdateProgress() = 0;
};

// The main window while it exists, nullptr otherwise.
inline IUpdateView* ActiveUpdateView = nullptr;
