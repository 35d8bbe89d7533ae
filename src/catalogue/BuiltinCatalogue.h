// The catalogue the program ships with: 20 country groups and 175 stations, carried as a resource.
#pragma once

#include <QString>
#include <QStringView>
#include <stdexcept>
#include <vector>

#include "catalogue/StationListView.h"

struct TCountryGroup {
    QString Header;  // the designed header: the plain country name
    int TitleImage;  // index into GroupImages()
};

// The twenty country groups in id order ("Россия" = 0 ... "Япония" = 19).
const std::vector<TCountryGroup>& CountryGroups();

// The built-in catalogue's data is faulty (a defect of the build, not of the user's files).
class BuiltinCatalogueError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The built-in stations in stored order. Stations with a second address carry it as sub-item 1.
// Parsed from the resource once; throws BuiltinCatalogueError when the resource is faulty.
std::vector<TListItem> BuiltinStations();

// Parses catalogue text: a header line, then one station per line with the tab-separated columns
// country, name, url, url2, genre, source. Every country and genre must be known, and names and
// addresses must fit the station line format; otherwise BuiltinCatalogueError names the line.
std::vector<TListItem> ParseCatalogueTsv(QStringView text);
