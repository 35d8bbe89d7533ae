// The station line format shared by "Stations.dat" and "Favorites.dat":
//   name "=" address "¦" group id "¦" image index "¦" [ignored text]
// Reading of one line and of a whole file's lines into list items, and writing an item as a line.
#pragma once

#include <QChar>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "catalogue/StationListView.h"

// U+00A6 BROKEN BAR; byte 0xA6 in Windows-1251.
inline constexpr QChar StationFieldSeparator{0x00A6};

// One line read: the item, or in Problem (Russian, for the user) what is wrong with the line.
struct TStationLine {
    std::optional<TListItem> Item;
    QString Problem;
};

// Cuts one line into a station item: caption, the address as its only sub-item, group id and
// image index. The group id is not range-checked here; the caller knows the groups.
TStationLine ParseStationLine(const QString& line);

// Reads all lines of a station list file and checks every one before returning, so that a
// caller can refuse the file without having changed anything. Blank lines at the end of the
// file are not stations and are skipped (editors and download tools leave them); a blank line
// between stations is malformed. Throws StationListError naming the file, the line's number and
// its text for the first malformed line, the first group id outside 0..groupCount-1, or a file
// without any station.
std::vector<TListItem> ParseStationLines(const QStringList& lines, const QString& fileName,
                                         int groupCount);

// The line of a station (first address only); std::nullopt when the item cannot be written
// in this format so that it reads back the same: a command item, a "=" in the caption, a "¦" in
// the address, or a line break in either.
std::optional<QString> FormatStationLine(const TListItem& item);
