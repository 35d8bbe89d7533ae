// Refreshing the catalogue from the update server, or, when none is set, from the open station
// directory: the station list into "Stations.dat" and the command "Обновить список радиостанций".
#pragma once

#include <QString>

// The station list's address on the update server configured in the settings; empty when no
// server is configured.
QString StationListUrl();

// Downloads url into "Stations.dat" in the program folder; with notify, tells the user about a
// successful download. An empty url fails at once. Returns whether the download succeeded.
// The body goes to a temporary file beside "Stations.dat" and is read whole as a station list
// first: a body that is no list (empty, garbage, a malformed or cut line) is reported to the user
// with the reader's message and leaves the kept file as it was. The transfer runs on a worker
// with the window live and ends within 15 s whatever the server does.
bool DownloadStationList(const QString& url, bool notify);

// The command: downloads the list and loads it into the station list; a failed download is
// reported and changes nothing. A file that does not load goes to the error report and the list
// keeps its items. Returns whether the list was replaced. Asks the directory when
// StationListFromDirectory().
bool UpdateStationListClick();

// True when no update server is set and a directory is: the list then comes from the directory.
bool StationListFromDirectory();

// The update from the directory: its stations written into "Stations.dat" in the usual layout and
// loaded. The command (startup false) always asks the directory and reports a failure with the
// same notification as the download. The start-up asks it only when the list kept from the last
// good answer ("Directory.json") is a day old or missing, uses the kept list otherwise and, when
// the directory fails, the kept list however old; its failures are silent. A fresh answer is
// announced with "Список радиостанций обновлен". Returns whether the list was replaced.
//
// Blocks the calling (UI) thread until the answer is in, as the download does; the requests
// themselves run on worker threads, the twenty countries at once.
bool UpdateStationListFromDirectory(bool startup);

// The list shown is the built-in one again (a new start): no note, no click reports.
void ForgetStationListSource();

// For the status line's tooltip: where the shown list came from and its age; empty when it did
// not come from the directory.
QString StationListNote();
