// Refreshing the catalogue from the update server: the download of the station list into
// "Stations.dat" and the command "Обновить список радиостанций".
#pragma once

#include <QString>

// The station list's address on the update server configured in the settings; empty when no
// server is configured.
QString StationListUrl();

// Downloads url into "Stations.dat" in the program folder; with notify, tells the user about a
// successful download. An empty url fails at once. Returns whether the download succeeded.
bool DownloadStationList(const QString& url, bool notify);

// The command: downloads the list and loads it into the station list; a failed download is
// reported and changes nothing. A file that does not load goes to the error report and the list
// keeps its items. Returns whether the list was replaced.
bool UpdateStationListClick();
