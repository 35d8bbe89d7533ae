/*
 * Checks the song history against real files in a temporary folder: the size limit on each Add,
 * the file reread by a new object, tabs and line breaks inside texts, a damaged file, and a path
 * that cannot be written. Helpers build numbered entries one minute apart, collect titles in list
 * order, and read a file's raw bytes. Once a history is saved, a fresh object on the same path
 * calls Load, and what it reads back is what reached the disk. Add's and Load's return values are
 * checked along the way.
 */
#include "playback/SongHistory.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/os/TextFile.h"
#include "support/QtPrinters.h"

namespace {

// Entry n is timed n minutes after ten o'clock on one fixed day, and its title carries n, so
// Song(3) is stamped 10:03:00. Calls with the same n give equal fields, so expected titles can be
// rebuilt from fresh calls.
TSongEntry Song(int n, const QString& station = QStringLiteral("Станция")) {
    return TSongEntry{QDateTime(QDate(2026, 12, 13), QTime(10, 0).addSecs(n * 60)), station,
                      QStringLiteral("Исполнитель - Песня %1").arg(n)};
}

QStringList Titles(const TSongHistory& history) {
    QStringList titles;
    for (const TSongEntry& entry : history.Entries()) {
        titles << entry.Title;
    }
    return titles;
}

// A file that cannot be opened yields an empty array, so a missing file compares like an empty
// one.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(SongHistory, KeepsTheNewestUpToItsSizeAcrossRestarts) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("History.dat"));
    {
        TSongHistory history(path);
        // A path with no file yet loads nothing and reports 0 unreadable lines.
        EXPECT_EQ(history.Load(), 0);
        for (int n = 1; n <= 4; ++n) {
            // The size is passed on every Add, and the oldest entries go first: after songs 1 to 4
            // with size 3, song 1 is gone.
            ASSERT_TRUE(history.Add(Song(n), 3));
        }
        EXPECT_EQ(Titles(history), (QStringList{Song(2).Title, Song(3).Title, Song(4).Title}));
    }
    // The file is the history: UTF-8, one song a line, oldest first.
    EXPECT_EQ(ReadAll(path),
              QStringLiteral("2026-12-13 10:02:00\tСтанция\tИсполнитель - Песня 2\r\n"
                             "2026-12-13 10:03:00\tСтанция\tИсполнитель - Песня 3\r\n"
                             "2026-12-13 10:04:00\tСтанция\tИсполнитель - Песня 4\r\n")
                  .toUtf8());
    {
        // Another run, a smaller size: the oldest go at the next song.
        TSongHistory history(path);
        EXPECT_EQ(history.Load(), 0);
        EXPECT_EQ(history.Entries().size(), 3U);
        // One Add with size 2 trims the three loaded entries plus the new one down to the newest
        // two, songs 4 and 5.
        ASSERT_TRUE(history.Add(Song(5), 2));
        EXPECT_EQ(Titles(history), (QStringList{Song(4).Title, Song(5).Title}));
        // Size 0 records nothing and keeps what is there.
        ASSERT_TRUE(history.Add(Song(6), 0));
        EXPECT_EQ(Titles(history), (QStringList{Song(4).Title, Song(5).Title}));
    }
    TSongHistory history(path);
    history.Load();
    EXPECT_EQ(Titles(history), (QStringList{Song(4).Title, Song(5).Title}));
    // The Load that follows reads nothing back, so Clear empties the file as well as the list.
    ASSERT_TRUE(history.Clear());
    history.Load();
    EXPECT_TRUE(history.Entries().empty());
}

TEST(SongHistory, TabsAndLineBreaksInTextsStayInTheirLine) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("History.dat"));
    TSongHistory history(path);
    // The object is not loaded first; Add on a missing file still creates it.
    ASSERT_TRUE(history.Add(
        TSongEntry{Song(1).Time, QStringLiteral("Ra\tdio"), QStringLiteral("A\r\nB\tC")}, 10));
    TSongHistory again(path);
    EXPECT_EQ(again.Load(), 0);
    ASSERT_EQ(again.Entries().size(), 1U);
    EXPECT_EQ(again.Entries()[0].Station, QStringLiteral("Ra dio"));
    // Each tab, CR and LF becomes one space, so "A\r\nB\tC" turns into "A  B C" with two spaces,
    // and the entry stays on a single tab-separated line.
    EXPECT_EQ(again.Entries()[0].Title, QStringLiteral("A  B C"));
}

TEST(SongHistory, AMalformedFileIsReadAsFarAsValidAndKeptBeforeTheNextSave) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("History.dat"));
    const QByteArray damaged =
        "2026-12-13 10:01:00\tOne\tA - 1\r\n"
        "not a line of the history\r\n"
        "2026-13-45 99:00:00\tOne\tbad time\r\n"
        "2026-12-13 10:02:00\tOne\t\r\n"
        "\r\n"
        "2026-12-13 10:03:00\tTwo\tB - 2\r\n";
    ASSERT_TRUE(WriteFileAtomic(path, damaged));
    TSongHistory history(path);
    // Three of the four lines between the two good ones are counted as unreadable, and none of the
    // four loads; only "A - 1" and "B - 2" survive.
    EXPECT_EQ(history.Load(), 3);
    EXPECT_EQ(Titles(history), (QStringList{QStringLiteral("A - 1"), QStringLiteral("B - 2")}));
    // The first Add after a Load that found bad lines copies the old file unchanged to path +
    // ".bak" before writing the new one.
    ASSERT_TRUE(history.Add(Song(9), 10));
    // The damaged file as it was sits beside the new one.
    EXPECT_EQ(ReadAll(path + QStringLiteral(".bak")), damaged);
    TSongHistory again(path);
    // The rewritten file holds only the loaded entries plus the new song, so it reads back with no
    // bad lines.
    EXPECT_EQ(again.Load(), 0);
    EXPECT_EQ(Titles(again),
              (QStringList{QStringLiteral("A - 1"), QStringLiteral("B - 2"), Song(9).Title}));
}

TEST(SongHistory, AFileThatCannotBeWrittenKeepsTheSongInMemoryAndSaysSo) {
    QTemporaryDir dir;
    // A "folder" that is a file: no one, root included, can create a file below it.
    const QString notFolder = dir.filePath(QStringLiteral("plain"));
    ASSERT_TRUE(WriteFileAtomic(notFolder, "x"));
    TSongHistory history(notFolder + QStringLiteral("/History.dat"));
    // Add returns false when the file cannot be written, yet the entry stays in memory, as the
    // single entry below shows.
    EXPECT_FALSE(history.Add(Song(1), 10));
    EXPECT_EQ(history.Entries().size(), 1U);
}

}  // namespace
