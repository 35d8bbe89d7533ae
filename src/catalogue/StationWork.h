// Catalogue operations on the main station list: filling it from a station list file,
// the per-country counts and headers, the command items, and the two name/address lookups.
#pragma once

#include <QString>
#include <QStringList>
#include <stdexcept>
#include <vector>

class TsListView;
struct TListItem;

// A station list file that cannot be loaded; the message names the file's line.
class StationListError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TStationCatalogue {
public:
    explicit TStationCatalogue(TsListView& list);

    // Fills the list from a station list file. A missing file leaves the list untouched.
    // The whole file is parsed and checked before the list is touched: on a malformed line or a
    // group id outside the country groups StationListError is thrown and the list keeps its items.
    // Then: command items appended, counts and headers written, hidden stations removed, and the
    // group view set to groupStations.
    void LoadStationList(const QString& path, bool groupStations);

    // How many country groups a station list file may name (the group ids 0..count-1).
    int CountryGroupCount() const;

    // Recounts the stations per country group into GroupCountList and appends a new
    // "Инструменты" group with the six command items. Captures CountryGroupNames on first use.
    void CountGroupsAndAddTools();

    // Writes "Name (N)" or "Name (W/T)" into each country group's header.
    void WriteGroupHeaders();

    // Removes the stations named in "HideStations.ini" from the list.
    void RemoveHiddenStations();

    TsListView& List;
    // Header texts of the country groups as they were at the first count; fixed for the run.
    QStringList CountryGroupNames;
    // One "Name=N" (or "Name=W/T" after removals in this run) per country group, position = id.
    QStringList GroupCountList;

private:
    bool namesCaptured_ = false;
};

// Reads and checks a whole station list file at path (fileName is the name the messages give it)
// with group ids 0..groupCount-1; throws StationListError when it is no file, too large,
// unreadable, or any line is malformed (see ParseStationLines). Touches no list: safe on any
// thread.
std::vector<TListItem> ReadStationListFile(const QString& path, const QString& fileName,
                                           int groupCount);

// The header of the group of command items appended at every fill.
QString ToolsGroupHeader();
// The six command items in list order (caption, station picture, no sub-items); the double-click
// dispatch recognises them by caption.
struct TToolsItem {
    QString Caption;
    int ImageIndex;
};
const std::vector<TToolsItem>& ToolsItems();

// Puts the designed state into an empty list: the twenty country groups (plain country names)
// and the built-in stations, group view on.
void FillDesignedCatalogue(TsListView& list);

// The first station whose first address equals url gives its caption; otherwise name is unchanged.
void StationNameByUrl(const TsListView& list, const QString& url, QString& name);
// The first station whose caption equals name gives its first address; otherwise url is unchanged.
void StationUrlByName(const TsListView& list, const QString& name, QString& url);
