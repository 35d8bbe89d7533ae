// A second start while the program runs: one message, and nothing created, deleted or saved.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>
#include <QFile>
#include <QFileInfo>

#include "app/Forms.h"
#include "platform/os/SingleInstance.h"
#include "support/QtPrinters.h"
#include "support/ShellFixture.h"

using namespace Qt::StringLiterals;

namespace {

class SecondInstanceTest : public ShellTest {};

TEST_F(SecondInstanceTest, EndsWithTheMessageBeforeAnyWindowExists) {
    // Another holder of the lock: its own open file description, as another process would have.
    const QByteArray path = QFile::encodeName(InstanceLockPath(u"RezApp"_s));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    WriteHomeFile(u"update.bat"_s, "exit 0\n");
    // The running copy's save in progress, which is not a leftover.
    WriteHomeFile(u".settings.ini.1x7kq0.tmp"_s, "[Main]\r\n");

    TModalWatcher watcher;
    EXPECT_EQ(RunVolnar(ShellApplication()), 0);

    ASSERT_EQ(watcher.Seen().size(), 1u);
    EXPECT_EQ(watcher.Seen()[0].Text, u"Программа Volnar уже запущена на Вашем компьютере."_s);
    EXPECT_EQ(watcher.Seen()[0].Title, u"Volnar"_s);
    EXPECT_EQ(watcher.Seen()[0].Icon, QMessageBox::NoIcon);
    EXPECT_EQ(Form1, nullptr);
    EXPECT_TRUE(QFileInfo::exists(TestHome() + u"update.bat"_s));
    EXPECT_TRUE(QFileInfo::exists(TestHome() + u".settings.ini.1x7kq0.tmp"_s));
    EXPECT_FALSE(QFileInfo::exists(TestHome() + u"settings.ini"_s));
    ::close(fd);
}

}  // namespace
