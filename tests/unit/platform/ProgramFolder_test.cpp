/*
 * Checks how the program's data folder is chosen: ResolveProgramFolder takes the VOLNAR_HOME
 * value, executable folder, XDG_DATA_HOME and home folder as arguments, while ProgramFolder reads
 * them from the process and keeps its first answer, which ProgramFile prefixes to a file name.
 */
#include "platform/os/ProgramFolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdlib>

namespace {

TEST(ProgramFolder, ResolvesByPriority) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString root = tmp.path();
    const QString exeDir = root + QStringLiteral("/bin");
    ASSERT_TRUE(QDir().mkpath(exeDir));
    const QString missing = root + QStringLiteral("/no/such/bin");

    struct Case {
        const char* name;
        QString volnarHome, exeDir, xdgDataHome, expected;
    };
    // Order: VOLNAR_HOME, created if absent; else a usable executable folder; else an absolute
    // XDG_DATA_HOME plus volnar; else home/.local/share/volnar. Each answer ends in '/' and exists
    // afterwards, while the missing executable folder is never created.
    const Case cases[] = {
        {"VOLNAR_HOME wins, created", root + QStringLiteral("/home/v"), exeDir,
         root + QStringLiteral("/xdg"), root + QStringLiteral("/home/v/")},
        {"writable executable folder", QString(), exeDir, root + QStringLiteral("/xdg"),
         exeDir + QStringLiteral("/")},
        {"XDG_DATA_HOME when the executable folder is unusable", QString(), missing,
         root + QStringLiteral("/xdg"), root + QStringLiteral("/xdg/volnar/")},
        {"relative XDG_DATA_HOME is ignored", QString(), missing, QStringLiteral("rel/xdg"),
         root + QStringLiteral("/h/.local/share/volnar/")},
        {"unset XDG_DATA_HOME", QString(), missing, QString(),
         root + QStringLiteral("/h/.local/share/volnar/")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = ResolveProgramFolder(c.volnarHome, c.exeDir, c.xdgDataHome,
                                                    root + QStringLiteral("/h"));
        EXPECT_EQ(folder, c.expected);
        EXPECT_TRUE(QFileInfo(folder).isDir());
    }
    EXPECT_FALSE(QFileInfo::exists(missing));
}

TEST(ProgramFolder, ReadsTheEnvironmentOnce) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    ASSERT_EQ(::setenv("VOLNAR_HOME", tmp.path().toLocal8Bit().constData(), 1), 0);
    const QString expected = tmp.path() + QStringLiteral("/");
    EXPECT_EQ(ProgramFolder(), expected);
    EXPECT_EQ(ProgramFile(QStringLiteral("settings.ini")),
              expected + QStringLiteral("settings.ini"));

    // Changing the variable after the first call has no effect, because the first answer is kept.
    ASSERT_EQ(::setenv("VOLNAR_HOME", "/elsewhere", 1), 0);
    EXPECT_EQ(ProgramFolder(), expected);
    ::unsetenv("VOLNAR_HOME");
}

}  // namespace
