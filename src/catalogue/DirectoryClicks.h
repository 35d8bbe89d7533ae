// The click report the directory asks of its clients: when a station of the directory's list
// starts playing, GET /json/url/<station id> on the directory it came from. The ids are kept
// here in memory beside the stream addresses of the list last loaded from the directory; the
// station list file keeps its layout and carries none.
//
// Threads: the calls are made on the UI thread; the request itself runs on a pool thread and
// its reply is not looked at.
#pragma once

#include <QHash>
#include <QString>

// The list now shown came from the directory at host: address -> station id. An empty map (a
// list from elsewhere) stops the reports.
void SetDirectoryStationIds(const QString& host, QHash<QString, QString> ids);

// Reports address as started when it is one of the directory's stations and the setting
// DirectoryClicks is on. Returns whether a report was sent off.
bool ReportDirectoryClick(const QString& address);
