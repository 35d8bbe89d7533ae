// The restart script: shell quoting checked by a real /bin/sh, and the script run for real
// against a program in a folder with a hostile name while another process holds the lock.
#include "platform/os/RestartScript.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "support/QtEventLoop.h"
#include "support/QtPrinters.h"

using namespace Qt::StringLiterals;

namespace {

// What /bin/sh makes of a quoted word: the bytes of its only argument.
QByteArray ShellReading(const QByteArray& quoted) {
    QProcess sh;
    sh.start(u"/bin/sh"_s, {u"-c"_s, QString::fromUtf8("printf '%s' " + quoted)});
    EXPECT_TRUE(sh.waitForFinished());
    EXPECT_EQ(sh.exitCode(), 0) << sh.readAllStandardError().toStdString();
    return sh.readAllStandardOutput();
}

TEST(ShellQuoted, EveryWordReachesTheProgramUnchanged) {
    TestApplication();
    const QByteArray words[] = {
        "plain",    "two words",  "it's",          "''",        "$HOME",     "${x:-y}",
        "`id`",     "$(id)",      "back\\slash",   "new\nline", "-n",        "a;b&c|d>e<f",
        "*?[a]~#!", "\"quoted\"", "Радио «Ретро»", "",          "tab\there",
    };
    for (const QByteArray& word : words) {
        SCOPED_TRACE(word.toStdString());
        EXPECT_EQ(ShellReading(ShellQuoted(word)), word);
    }
}

TEST(RestartScript, CdToTheFolderWaitForTheLockThenExec) {
    EXPECT_EQ(RestartScript(u"/opt/it's $x"_s, u"/opt/it's $x/volnar"_s, u"/run/v.lock"_s),
              QByteArray("cd '/opt/it'\\''s $x/' || exit 1\n"
                         "flock '/run/v.lock' true\n"
                         "exec '/opt/it'\\''s $x/volnar'\n"));
}

TEST(UpdateScript, MakesTheDownloadedFileExecutableBeforeTheExec) {
    EXPECT_EQ(UpdateScript(u"/opt/it's $x"_s, u"/opt/it's $x/Update.exe"_s, u"/run/v.lock"_s),
              QByteArray("cd '/opt/it'\\''s $x/' || exit 1\n"
                         "flock '/run/v.lock' true\n"
                         "chmod +x '/opt/it'\\''s $x/Update.exe' || exit 1\n"
                         "exec '/opt/it'\\''s $x/Update.exe'\n"));
}

// The pid of a child of parent whose command is name; 0 when there is none.
pid_t ChildNamed(qint64 parent, const QByteArray& name) {
    for (const QString& entry : QDir(u"/proc"_s).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        if (!number)
            continue;
        QFile stat(u"/proc/"_s + entry + u"/stat"_s);
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const qsizetype open = line.indexOf('(');
        const qsizetype close = line.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (line.mid(open + 1, close - open - 1) == name && fields.size() > 1 &&
            fields[1].toLongLong() == parent)
            return pid;
    }
    return 0;
}

TEST(RestartScript, StartsTheProgramOnlyAfterTheLockIsReleased) {
    TestApplication();
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString folder = root.filePath(u"it's a $HOME `dir`"_s);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString program = folder + u"/run $x 'me'"_s;
    const QString marker = root.filePath(u"marker"_s);
    const QString lock = root.filePath(u"volnar-RezApp.lock"_s);

    // The program tells where it runs, how many arguments it got, and whether the lock was free.
    QFile fake(program);
    ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
    fake.write(
        "#!/bin/sh\n"
        "if flock -n \"$LOCK\" true; then free=yes; else free=no; fi\n"
        "printf '%s\\n%s\\n%s\\n' \"$(pwd)\" \"$#\" \"$free\" > \"$MARKER\"\n"
        "exit 7\n");
    fake.close();
    ASSERT_TRUE(fake.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString script = root.filePath(u"repair.bat"_s);
    QFile scriptFile(script);
    ASSERT_TRUE(scriptFile.open(QIODevice::WriteOnly));
    scriptFile.write(RestartScript(folder, program, lock));
    scriptFile.close();

    // The old instance: holds the lock as the program does.
    const int held =
        ::open(QFile::encodeName(lock).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

    QProcess sh;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"MARKER"_s, marker);
    env.insert(u"LOCK"_s, lock);
    sh.setProcessEnvironment(env);
    sh.start(u"/bin/sh"_s, {script});
    ASSERT_TRUE(sh.waitForStarted());
    ASSERT_TRUE(WaitUntil([&] { return ChildNamed(sh.processId(), "flock") != 0; }))
        << "the script never reached its wait";
    EXPECT_FALSE(QFile::exists(marker)) << "the program started while the lock was held";

    ::close(held);
    ASSERT_TRUE(sh.waitForFinished());
    // exec: the script's exit status is the program's.
    EXPECT_EQ(sh.exitCode(), 7);
    QFile result(marker);
    ASSERT_TRUE(result.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(result.readAll()), folder + u"\n0\nyes\n"_s);
}

}  // namespace
