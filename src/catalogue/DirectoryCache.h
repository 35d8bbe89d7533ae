// The last good station list from the directory, kept in "Directory.json" in the program folder
// with the time it was fetched, so that a start within a day does not ask the directory again.
// Its stations are read back through the same checks as the directory's replies.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

#include "catalogue/DirectoryStations.h"

struct TDirectoryList {
    QDateTime Fetched;  // UTC
    QString Host;       // the directory it came from
    QList<TDirectoryStation> Stations;
};

// The kept list; std::nullopt when there is none or it cannot be read.
std::optional<TDirectoryList> ReadDirectoryCache(const QString& path);

// Replaces the kept list (atomically). False when it cannot be written.
bool WriteDirectoryCache(const QString& path, const TDirectoryList& list);

// "обновлен 3 ч назад" style text for the age of a list fetched at fetched, seen at now.
QString DirectoryListAge(const QDateTime& fetched, const QDateTime& now);
