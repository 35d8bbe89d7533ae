// What the settings file and the settings dialog need of the main window: the options that live
// in its controls while the program runs (the volume slider, the connect timeout, the station
// list's group view, the player's reconnect attempts) and its frame. Implemented by the main
// window, which registers itself while it exists. UI thread only.
#pragma once

#include <QPoint>
#include <QSize>

// A slider's position and its range.
struct TSliderPosition {
    int value = 0;
    int minimum = 0;
    int maximum = 0;
};

class ISettingsView {
public:
    virtual ~ISettingsView() = default;

    // The main volume slider; a position outside its range is kept within it.
    virtual TSliderPosition VolumePosition() const = 0;
    virtual void SetVolumePosition(int position) = 0;

    // The connect timeout of a started station, in milliseconds.
    virtual int ConnectTimeout() const = 0;
    virtual void SetConnectTimeout(int milliseconds) = 0;

    // How often the player reconnects after a dropped stream.
    virtual int ReconnectAttempts() const = 0;
    virtual void SetReconnectAttempts(int attempts) = 0;

    // The station list shows its groups (on) or one plain list.
    virtual void SetStationGroupView(bool on) = 0;

    // The main window's place: the position of its client area on the screen and its size.
    virtual QPoint WindowPosition() const = 0;
    virtual QSize WindowSize() const = 0;
    virtual void MoveWindow(QPoint position) = 0;
    virtual void ResizeWindow(QSize size) = 0;
};

// The main window while it exists, nullptr otherwise.
inline ISettingsView* ActiveSettingsView = nullptr;
