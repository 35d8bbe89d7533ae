// The favourites: the list lvFavorites, adding a station of the station list to it, and its file
// "Favorites.dat" (the station line format, one favourite per line, in list order).
//
// A damaged line costs only itself: every well-formed line loads, the damaged ones are named in
// one notification, and before the first save that would drop them the file as it was is kept
// beside it ("Favorites.dat.bak", or the first free "Favorites.dat.bak.N"). UI thread only.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "catalogue/StationListView.h"

// The favourites a file's lines give, and the numbers (from 1) of the lines that give none.
// Blank lines hold nothing and are skipped. Group ids are taken as they stand: a favourite of a
// group other than 0 is kept but not shown.
struct TFavoritesRead {
    std::vector<TListItem> Items;
    std::vector<int> BadLines;
};
TFavoritesRead ReadFavoriteLines(const QStringList& lines);

// The file's lines for the favourites of the list that have an address, in list order.
QStringList FavoriteLines(const TsListView& favorites);

// The first of path + ".bak", ".bak.1", ".bak.2", ... that does not exist.
QString FreeBackupName(const QString& path);

// The notification's text for the damaged lines (numbers from 1) of the file fileName.
QString BadFavoriteLinesText(const std::vector<int>& lines, const QString& fileName);

class TFavorites {
public:
    // favorites: lvFavorites; stations: the station list favourites are copied from; path: the
    // file. The lists outlive this object.
    TFavorites(TsListView& favorites, const TsListView& stations, QString path);

    // Replaces the favourites with the file's. A missing file leaves them untouched.
    void Load();
    // Writes the file. False when it could not be written (or the file as it was could not be
    // kept first); the file is then unchanged.
    bool Save();
    // Adds the station of the station list whose first address is address, once, and tells the
    // user so; a station already among the favourites is told too. Does not save.
    void Add(const QString& address);
    // Adds a station the user entered (group 0, the generic picture); false, adding nothing, when
    // a favourite has that address already. Does not save.
    bool AddOwn(const QString& name, const QString& address);
    // Whether a favourite has this first address.
    bool Contains(const QString& address) const;

private:
    TsListView& favorites_;
    const TsListView& stations_;
    QString path_;
    // The file as loaded holds lines the next save would drop.
    bool keepOriginal_ = false;
};
