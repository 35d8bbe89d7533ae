// The names of the stations hidden because they could not be reached: "HideStations.ini" in the
// program folder, one caption per line, compared exactly and case-sensitively.
#pragma once

#include <QSet>
#include <QString>

// The full path of "HideStations.ini".
QString HiddenStationsPath();

// All recorded names; empty when the file does not exist or cannot be read. A removal pass over
// the list reads the file once through this instead of once per item.
QSet<QString> ReadHiddenStationNames(const QString& path);

// True if a line of "HideStations.ini" equals the name. Reads the file anew at every call.
bool IsStationHidden(const QString& name);
