// Saves cut short by kill -9: a child process saves the program's files over and over through the
// program's own writers (the settings, a station list, raw bytes) and is killed at a random moment
// 50 times. Each time every file is whole, the old version or the new one, never empty or a part;
// the start's clean-up then leaves no temporary file behind.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <iostream>
#include <random>
#include <thread>

#include "platform/os/AtomicFile.h"
#include "platform/os/IniFile.h"
#include "platform/os/TextFile.h"

namespace {

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Two versions of a file, of very different sizes, so that a part of either is told apart.
struct Versions {
    QString name;
    std::function<void(const QString& path, int version)> save;
};

QStringList ListLines(int version) {
    QStringList lines;
    const int count = version == 0 ? 20 : 4000;
    for (int i = 0; i < count; ++i) {
        lines << QStringLiteral("Station %1 v%2=http://127.0.0.1:9/%1\u00a6%3\u00a60\u00a6")
                     .arg(i)
                     .arg(version)
                     .arg(i % 20);
    }
    return lines;
}

const std::vector<Versions>& Files() {
    static const std::vector<Versions> files = {
        {QStringLiteral("settings.ini"),
         [](const QString& path, int version) {
             TIniFile ini(path);
             ini.WriteString(QStringLiteral("Main"), QStringLiteral("Version"),
                             QString::number(version));
             ini.WriteString(QStringLiteral("Main"), QStringLiteral("Padding"),
                             QString(version == 0 ? 10 : 200'000, QLatin1Char('p')));
             ini.UpdateFile();
         }},
        {QStringLiteral("Favorites.dat"),
         [](const QString& path, int version) { WriteTextLines(path, ListLines(version)); }},
        {QStringLiteral("Directory.json"),
         [](const QString& path, int version) {
             WriteFileAtomic(path,
                             QByteArray(version == 0 ? 100 : 500'000, version == 0 ? 'a' : 'b'));
         }},
    };
    return files;
}

// The files as each version saves them, made once in a folder of their own.
std::vector<std::pair<QByteArray, QByteArray>> Expected() {
    QTemporaryDir dir;
    std::vector<std::pair<QByteArray, QByteArray>> expected;
    for (const Versions& file : Files()) {
        const QString path = dir.path() + u'/' + file.name;
        file.save(path, 0);
        const QByteArray first = ReadAll(path);
        QFile::remove(path);
        file.save(path, 1);
        const QByteArray second = ReadAll(path);
        expected.emplace_back(first, second);
    }
    return expected;
}

// In the child: saves every file, alternating the versions, until killed. Tells the parent by a
// byte on ready once the first round is whole.
[[noreturn]] void SaveForEver(const QString& folder, int ready) {
    for (int round = 0;; ++round) {
        for (const Versions& file : Files()) {
            file.save(folder + u'/' + file.name, round % 2);
        }
        if (round == 0) {
            const char byte = 1;
            (void)!::write(ready, &byte, 1);
            ::close(ready);
        }
    }
}

TEST(SaveKill, EveryFileIsWholeAfterAKillAndNoTemporaryFileOutlivesTheNextStart) {
    const auto expected = Expected();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path();
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> delayUs(0, 30'000);
    int leftoversSeen = 0;

    for (int kill = 0; kill < 50; ++kill) {
        SCOPED_TRACE(kill);
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipeFds[0]);
            SaveForEver(folder, pipeFds[1]);
        }
        ::close(pipeFds[1]);
        char byte = 0;
        ASSERT_EQ(::read(pipeFds[0], &byte, 1), 1);  // the first round is whole
        ::close(pipeFds[0]);
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));

        for (std::size_t i = 0; i < Files().size(); ++i) {
            const QByteArray now = ReadAll(folder + u'/' + Files()[i].name);
            EXPECT_TRUE(now == expected[i].first || now == expected[i].second)
                << Files()[i].name.toStdString() << ": " << now.size() << " bytes";
        }
        leftoversSeen += RemoveAtomicFileLeftovers(folder);
        const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        EXPECT_EQ(left.size(), static_cast<qsizetype>(Files().size()))
            << left.join(u' ').toStdString();
    }
    // Not asserted (a matter of timing), but shows that kills landed inside saves.
    std::cout << "temporary files of cut saves removed: " << leftoversSeen << '\n';
}

}  // namespace
