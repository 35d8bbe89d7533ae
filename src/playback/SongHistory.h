// The songs heard: each new title with the time it came and its station, kept in "History.dat"
// in the program folder, one line each ("yyyy-MM-dd HH:mm:ss<TAB>station<TAB>title", oldest
// first, UTF-8), at most a set number of lines, the oldest dropped first.
//
// Every change rewrites the file through a temporary file renamed over it, so a crash leaves the
// old list or the new one. A line that cannot be read costs only itself: the good lines load, and
// before the first save the file as it was is kept beside it ("History.dat.bak", or the first
// free "History.dat.bak.N"). UI thread only.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <vector>

struct TSongEntry {
    QDateTime Time;
    QString Station;
    QString Title;
};

class TSongHistory {
public:
    explicit TSongHistory(QString path);

    // Reads the file; a missing one gives an empty history. Returns how many lines were unreadable.
    int Load();
    // Appends a song and drops the oldest beyond limit; limit 0 records nothing. False when the
    // file could not be written (the song stays in memory).
    bool Add(const TSongEntry& entry, int limit);
    // Empties the history and its file.
    bool Clear();

    // Oldest first.
    const std::vector<TSongEntry>& Entries() const { return entries_; }
    const QString& Path() const { return path_; }

    static QString LineOf(const TSongEntry& entry);
    // False for a line that is not of LineOf's form.
    static bool ParseLine(const QString& line, TSongEntry& entry);

private:
    bool Save();

    QString path_;
    std::vector<TSongEntry> entries_;
    bool keepOriginal_ = false;  // the file held unreadable lines: keep it before overwriting
};
