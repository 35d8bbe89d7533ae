// What the catalogue's commands need of the main window: the catalogue over its station list,
// which a downloaded list replaces, and the window that owns their message boxes. Implemented by
// the main window, which registers itself while it exists. UI thread only.
#pragma once

class QString;
class QWidget;
class TStationCatalogue;
class TsListView;

class ICatalogueView {
public:
    virtual ~ICatalogueView() = default;

    // The catalogue operations on the main station list.
    virtual TStationCatalogue& StationCatalogue() = 0;
    // The window that owns the program's message boxes.
    virtual QWidget* MessageOwner() = 0;
    // Adds the station of the station list with this first address to the favourites (not saved).
    virtual void AddToFavorites(const QString& address) = 0;
    // Starts the selected station of list as a double-click on it does.
    virtual void sListView1DblClick(TsListView* sender) = 0;
};

// The main window while it exists, nullptr otherwise.
inline ICatalogueView* ActiveCatalogueView = nullptr;
