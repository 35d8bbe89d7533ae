// Asking the open station directory (Radio Browser) for the stations of the twenty country groups.
//
// Threads: FetchDirectoryStations may be called from any thread and blocks it until the answer
// is complete; the requests run meanwhile on one worker thread of their own, the twenty country
// searches at once over libcurl's multi interface. Nothing is shared with the caller but the
// arguments and the answer.
#pragma once

#include <QList>
#include <QString>

#include "catalogue/DirectoryStations.h"

struct TDirectoryAnswer {
    bool Ok = false;
    QString Error;  // the first country's failure when not Ok (for the log, not the user)
    QList<TDirectoryStation> Stations;  // in group order, each group in the directory's order
};

// host: the directory's base address (for example https://all.api.radio-browser.info), without
// a trailing "/". Asks /json/stations/search for each country group: stations whose last check
// was good, by votes, at most perCountry of them. A country whose request fails (transfer, status,
// a reply over 8 MiB, invalid JSON) is asked once more on another mirror from /json/servers. Any
// country failing twice fails the whole answer. The whole fetch takes at most the transfer limit
// of the other downloads (CurrentNetLimits().totalTimeout), the first try at most half of it;
// the retries run at once too.
TDirectoryAnswer FetchDirectoryStations(const QString& host, int perCountry);

// The address of a station search of one country on host.
QString DirectorySearchUrl(const QString& host, QStringView countryCode, int perCountry);
