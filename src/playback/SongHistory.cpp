/*
 * Keeps the song history in memory and mirrors it into a text file of tab-separated lines. Load
 * reads the file through ReadTextLines, parses each non-blank line with ParseLine, counts the
 * lines it cannot read and sets keepOriginal_ when there are any. Add and Clear change entries_
 * and then call Save. Save backs up the old file once if keepOriginal_ is set, then rewrites every
 * entry through LineOf and WriteTextLines. LineOf passes the texts through OneField, so each line
 * it writes splits back into exactly three fields.
 */
#include "playback/SongHistory.h"

#include <QFile>
#include <QFileInfo>
#include <utility>

#include "catalogue/Favorites.h"
#include "platform/os/TextFile.h"

using namespace Qt::StringLiterals;

namespace {

const QString kTimeFormat = u"yyyy-MM-dd HH:mm:ss"_s;

// A tab or a line break inside a station's texts would split its line.
QString OneField(QString text) {
    for (QChar& c : text) {
        if (c == u'\t' || c == u'\r' || c == u'\n') {
            c = u' ';
        }
    }
    // The replacement comes before trimming, so a title such as "Song\n" is stored as "Song".
    return text.trimmed();
}

}  // namespace

TSongHistory::TSongHistory(QString path) : path_(std::move(path)) {}

QString TSongHistory::LineOf(const TSongEntry& entry) {
    return entry.Time.toString(kTimeFormat) + u'\t' + OneField(entry.Station) + u'\t' +
           OneField(entry.Title);
}

bool TSongHistory::ParseLine(const QString& line, TSongEntry& entry) {
    const QStringList fields = line.split(u'\t');
    // A line with a fourth tab-separated field, or with a blank title, is rejected. An empty
    // station passes.
    if (fields.size() != 3 || fields[2].trimmed().isEmpty()) {
        return false;
    }
    const QDateTime time = QDateTime::fromString(fields[0], kTimeFormat);
    if (!time.isValid()) {
        return false;
    }
    entry = TSongEntry{time, fields[1], fields[2]};
    return true;
}

int TSongHistory::Load() {
    entries_.clear();
    // Reset first, so that reloading a file that is now readable does not leave an earlier backup
    // request standing.
    keepOriginal_ = false;
    const std::optional<QStringList> lines = ReadTextLines(path_);
    if (!lines) {
        return 0;
    }
    int bad = 0;
    for (const QString& line : *lines) {
        if (line.trimmed().isEmpty()) {
            continue;
        }
        TSongEntry entry;
        if (ParseLine(line, entry)) {
            entries_.push_back(std::move(entry));
        } else {
            ++bad;
        }
    }
    keepOriginal_ = bad > 0;
    return bad;
}

bool TSongHistory::Add(const TSongEntry& entry, int limit) {
    // A non-positive limit neither stores the song nor touches the file, and counts as success.
    if (limit <= 0) {
        return true;
    }
    entries_.push_back(TSongEntry{entry.Time, OneField(entry.Station), OneField(entry.Title)});
    // With limit 3 and four entries after the push, the erase runs from begin to end-3, which
    // drops the single oldest entry.
    if (entries_.size() > static_cast<std::size_t>(limit)) {
        entries_.erase(entries_.begin(), entries_.end() - static_cast<std::ptrdiff_t>(limit));
    }
    return Save();
}

bool TSongHistory::Clear() {
    entries_.clear();
    return Save();
}

bool TSongHistory::Save() {
    if (keepOriginal_) {
        // A missing file needs no backup. If the copy fails, nothing is written and the flag stays
        // set, so the next save tries the backup again.
        if (QFileInfo::exists(path_) && !QFile::copy(path_, FreeBackupName(path_))) {
            return false;
        }
        // One backup per load: later saves overwrite the file directly.
        keepOriginal_ = false;
    }
    QStringList lines;
    lines.reserve(static_cast<qsizetype>(entries_.size()));
    for (const TSongEntry& entry : entries_) {
        lines << LineOf(entry);
    }
    return WriteTextLines(path_, lines);
}
