// What the catalogue's commands need of the main window: the catalogue over its station list,
// which a downloaded list replaces, and the window that owns their message boxes. Implemented by
// the main window, which registers itself while it exists. UI thread only.
#pragma once

class QWidget;
class TStationCatalogue;

class ICatalogueView {
public:
    virtual ~ICatalogueView() = default;

    // The catalogue operations on the main station list.
    virtual TStationCatalogue& StationCatalogue() = 0;
    // The window that owns the program's message boxes.
    virtual QWidget* MessageOwner() = 0;
};

// The main window while it exists, nullptr otherwise.
inline ICatalogueView* ActiveCatalogueView = nullptr;
