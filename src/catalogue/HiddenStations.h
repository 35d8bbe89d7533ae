// The names of the stations hidden because they could not be reached: "HideStations.ini" in the
// program folder, one caption per line, compared exactly and case-sensitively; and the hiding of
// a station, which records its name and counts it out of its country group.
#pragma once

#include <QSet>
#include <QString>
#include <stdexcept>

class TsListView;
class TStationCatalogue;

// "HideStations.ini" could not be read or written; the message names the file.
class HiddenStationsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The full path of "HideStations.ini".
QString HiddenStationsPath();

// All recorded names; empty when the file does not exist or cannot be read. A removal pass over
// the list reads the file once through this instead of once per item.
QSet<QString> ReadHiddenStationNames(const QString& path);

// True if a line of "HideStations.ini" equals the name. Reads the file anew at every call.
bool IsStationHidden(const QString& name);

// The group id of the first station of list whose caption equals name; 0 when there is none.
int StationGroupOf(const TsListView& list, const QString& name);

// Appends name to the file at path unless a line already equals it; creates the file when it is
// absent. Throws HiddenStationsError when an existing file cannot be read (rewriting it would
// lose the names it holds) or the file cannot be written.
void RecordHiddenStation(const QString& path, const QString& name);

// Hides a station: when the main list has a station of that name, its country group's entry
// in GroupCountList goes from N, or W/T, to (W-1)/T; then the name is recorded in
// "HideStations.ini". The list itself is left as it is. Throws HiddenStationsError as
// RecordHiddenStation does, after the count has changed.
void HideStation(TStationCatalogue& catalogue, const QString& name);
