// The leftovers of interrupted saves: the start removes AtomicFile's own temporary files and
// nothing else of the folder.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/os/AtomicFile.h"

namespace {

// Creates or truncates the file at path. An ASSERT failure here returns from this helper only, so
// the calling test goes on with the file missing.
void Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Hidden and System are needed so that dot names, the symbolic link and the FIFO are listed too.
// Sorting makes the comparison with kept independent of directory order.
QStringList Entries(const QString& folder) {
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                               QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

TEST(AtomicFileLeftovers, OnlyItsOwnTemporaryFilesGo) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString root = dir.path() + QStringLiteral("/");

    // What a kill during a save leaves: the writer's own temporary file, never renamed. A hard
    // link keeps it past the destructor's clean-up, as a killed process leaves it.
    QString cutName;
    {
        AtomicFile cut(root + QStringLiteral("settings.ini"));
        ASSERT_TRUE(cut.IsOpen());
        ASSERT_TRUE(cut.Write("[Main]\r\n", 8));
        // While the writer is open, its temporary file is the folder's only entry, because
        // settings.ini does not exist yet; that one entry gives cutName.
        const QStringList during = Entries(root);
        ASSERT_EQ(during.size(), 1);
        cutName = during.front();
        ASSERT_EQ(::link(QFile::encodeName(root + cutName).constData(),
                         QFile::encodeName(root + QStringLiteral("held")).constData()),
                  0);
    }
    // Putting the name back after the writer is gone recreates the state that a killed process
    // leaves behind.
    ASSERT_TRUE(QFile::rename(root + QStringLiteral("held"), root + cutName));
    const QStringList leftovers = {QStringLiteral(".Favorites.dat.zzzzzzz.tmp"),
                                   QStringLiteral(".Stations.dat.0.tmp"),
                                   QStringLiteral(".HideStations.ini.k3j9a.tmp")};
    for (const QString& name : leftovers) {
        Write(root + name, "partial");
    }
    // These names all resemble the leftover pattern but must survive, so a removal rule that is
    // too loose fails here.
    const QStringList others = {
        QStringLiteral("settings.ini"),    QStringLiteral("Favorites.dat"),
        QStringLiteral(".settings.tmp"),   QStringLiteral("..abc.tmp"),
        QStringLiteral(".x.12345678.tmp"), QStringLiteral(".x.ABC.tmp"),
        QStringLiteral("x.abc.tmp"),       QStringLiteral(".x.abc.tmp.bak"),
        QStringLiteral(".x.a-b.tmp"),      QStringLiteral("Favorites.dat.bak")};
    for (const QString& name : others) {
        Write(root + name, "keep");
    }
    // A folder, a symbolic link and a FIFO whose names fit the pattern are all expected to stay.
    ASSERT_TRUE(QDir(root).mkdir(QStringLiteral(".folder.abc.tmp")));
    ASSERT_TRUE(
        QFile::link(root + QStringLiteral("settings.ini"), root + QStringLiteral(".link.abc.tmp")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(root + QStringLiteral(".fifo.abc.tmp")).constData(), 0600),
              0);
    QDir(root).mkdir(QStringLiteral("sub"));
    // This name fits the pattern but lies in a subfolder, which must not be searched.
    Write(root + QStringLiteral("sub/.settings.ini.abc.tmp"), "not the program folder");

    QStringList kept = others;
    kept << QStringLiteral(".folder.abc.tmp") << QStringLiteral(".link.abc.tmp")
         << QStringLiteral(".fifo.abc.tmp") << QStringLiteral("sub");
    kept.sort();

    // Three written leftovers plus the one from the cut save make 4 removals.
    EXPECT_EQ(RemoveAtomicFileLeftovers(root), leftovers.size() + 1);
    EXPECT_EQ(Entries(root), kept);
    EXPECT_TRUE(QFile::exists(root + QStringLiteral("sub/.settings.ini.abc.tmp")));
    // The first call left nothing to find, so a repeated call removes nothing.
    EXPECT_EQ(RemoveAtomicFileLeftovers(root), 0);
}

}  // namespace
