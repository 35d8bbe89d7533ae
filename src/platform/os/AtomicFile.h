// A file written under a temporary name beside its target and renamed over the target only when
// complete, so that readers see either the old file or the whole new one, never a part.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

class AtomicFile {
public:
    // Creates the temporary file in the target's folder; check IsOpen().
    explicit AtomicFile(const QString& path);
    // Removes the temporary file unless Commit() succeeded.
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    bool Write(const char* data, qsizetype size);
    // The temporary file, complete as far as written (writes are not buffered): for a check of
    // the whole before Commit().
    QString TempPath() const { return QFile::decodeName(temp_); }
    // Flushes the data to disk and renames the file over the target, which keeps its
    // permissions. False when any write or this step failed; the target is then untouched.
    bool Commit();

private:
    QByteArray target_;
    QByteArray folder_;
    QByteArray temp_;
    int fd_ = -1;
    bool failed_ = false;
    bool committed_ = false;
};

// Removes from folder (not below it) the temporary files that saves interrupted by a crash or a
// kill left behind: only names of AtomicFile's own form, ".<name>.<random>.tmp", and only
// regular files. Call it only while no save can be under way, that is at the start, once the
// single-instance lock is held. Returns how many were removed.
int RemoveAtomicFileLeftovers(const QString& folder);
