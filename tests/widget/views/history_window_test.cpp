// The window "История": newest first, a double-click copies the song, "Очистить" empties the
// history and its file.
#include <gtest/gtest.h>
#include <QClipboard>
#include <QGuiApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>

#include "platform/os/TextFile.h"
#include "playback/SongHistory.h"
#include "support/QtPrinters.h"
#include "support/TestApplication.h"
#include "views/HistoryForm.h"

using namespace Qt::StringLiterals;

namespace {

// Emitting lvHistory's itemDoubleClicked signal directly stands in for a real double-click.
// Clicking bClear must empty both the list and the file.
TEST(HistoryWindow, ListsNewestFirstCopiesTheSongAndClears) {
    TestApplication();
    QTemporaryDir dir;
    const QString path = dir.filePath(u"History.dat"_s);
    TSongHistory history(path);
    const QDate day(2026, 12, 13);
    ASSERT_TRUE(history.Add({QDateTime(day, QTime(9, 5)), u"Радио Один"_s, u"Кино - Звезда"_s}, 5));
    ASSERT_TRUE(
        history.Add({QDateTime(day, QTime(9, 9)), u"Радио Два"_s, u"Песня без автора"_s}, 5));

    THistoryF window(history);
    // Refresh fills lvHistory from the history, so the list is only checked after this call.
    window.Refresh();
    EXPECT_EQ(window.windowTitle(), u"История"_s);
    ASSERT_EQ(window.lvHistory->count(), 2);
    // The 09:09 entry was added second but is expected in row 0, so the list runs newest first.
    EXPECT_EQ(window.lvHistory->item(0)->text(),
              u"13.12.2026 09:09  Радио Два — Песня без автора"_s);
    EXPECT_EQ(window.lvHistory->item(1)->text(), u"13.12.2026 09:05  Радио Один — Кино - Звезда"_s);

    // Row 1 is the older 09:05 entry. The clipboard should get only its song "Кино - Звезда",
    // without the date or station.
    Q_EMIT window.lvHistory->itemDoubleClicked(window.lvHistory->item(1));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"Кино - Звезда"_s);

    EXPECT_EQ(window.bClear->text(), u"Очистить"_s);
    window.bClear->click();
    EXPECT_EQ(window.lvHistory->count(), 0);
    EXPECT_FALSE(window.bClear->isEnabled());
    // A fresh TSongHistory reading the same path shows that the clear reached the file, not just
    // the window.
    TSongHistory reread(path);
    reread.Load();
    EXPECT_TRUE(reread.Entries().empty());
    // With the "missing" fallback, a missing file fails this check. An empty list means the file
    // still exists but has no lines.
    EXPECT_EQ(ReadTextLines(path).value_or(QStringList{u"missing"_s}), QStringList());
}

}  // namespace
