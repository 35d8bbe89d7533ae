// The catalogue the program ships with: 20 country groups and 175 stations, carried as a resource.
#pragma once

#include <QString>
#include <vector>

#include "catalogue/StationListView.h"

struct TCountryGroup {
    QString Header;   // the designed header: the plain country name
    int TitleImage;   // index into GroupImages()
};

// The twenty country groups in id order ("Россия" = 0 ... "Япония" = 19).
const std::vector<TCountryGroup>& CountryGroups();

// The built-in stations in stored order. Stations with a second address carry it as sub-item 1.
std::vector<TListItem> BuiltinStations();
