// Damaged files in the program folder: every file the program reads at start and writes at the end
// (the settings, the favourites, the hidden stations), each in every damaged form a disk, an
// editor or another program leaves. A start and an orderly end with each: no crash, the user told
// where a file could not be read, and the file never replaced by less than it held (it stays as it
// was, grows, or is kept whole beside as ".bak").
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/MainForm.h"
#include "support/DamagedInput.h"
#include "support/QtPrinters.h"
#include "support/ShellFixture.h"

using namespace Qt::StringLiterals;

namespace {

// One of the program's files and what it holds when it is sound.
struct ProgramFile {
    QString name;
    TInputSample sample;
};

const std::vector<ProgramFile>& ProgramFiles() {
    static const std::vector<ProgramFile> files = {
        {u"settings.ini"_s,
         {u"[Main]\r\nDownloadStations=0\r\nCheckUpdates=0\r\nShowBalloons=0\r\nVolume=40\r\n"
          u"[Window]\r\nLeft=10\r\nTop=10\r\n"_s,
          "[Main]\r\nDownloadStations=0\r\nVolume=99999999999\r\nAutoDeleteTime=-5\r\n"
          "ChangeVolumeValue=0x7FFFFFFF\r\n[Window]\r\nLeft=-2147483648\r\nTop=2147483647\r\n"
          "Width=-1\r\nHeight=999999999\r\n[Server]\r\nDirectoryPerCountry=-40\r\n"}},
        {u"Favorites.dat"_s,
         {u"Альфа=http://127.0.0.1:9/a\u00a60\u00a60\u00a6\r\n"_s,
          "Alpha=http://127.0.0.1:9/a\xA6"
          "99999\xA6"
          "-7\xA6\r\n"
          "Beta=http://127.0.0.1:9/b\xA6"
          "-1\xA6"
          "2147483648\xA6\r\n"}},
        {u"HideStations.ini"_s,
         {u"Русское Радио\r\n"_s, QByteArray(100'000, 'n') + "\r\n=\r\n\xA6\xA6\xA6\r\n"}},
    };
    return files;
}

void WriteSparse(const QString& path, qint64 size) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_TRUE(file.resize(size));
}

// The bytes now at name and at every name.bak*, for the "kept whole" check.
bool KeptWhole(const QString& name, const QByteArray& before, qint64 beforeSize) {
    const QString path = TestHome() + name;
    if (QFileInfo(path).size() >= beforeSize &&
        (before.isNull() || ReadHomeFile(name).size() >= before.size())) {
        return true;
    }
    for (const QString& copy : QDir(TestHome()).entryList({name + u".bak*"_s}, QDir::Files)) {
        const QFileInfo info(TestHome() + copy);
        if (info.size() == beforeSize && (before.isNull() || ReadHomeFile(copy) == before)) {
            return true;
        }
    }
    return false;
}

class BadInputFilesTest : public ShellTest {};

TEST_F(BadInputFilesTest, StartAndEndWithEveryDamagedFile) {
    for (const ProgramFile& file : ProgramFiles()) {
        for (const TDamage& damage : InputDamages()) {
            SCOPED_TRACE(file.name.toStdString() + ": " + damage.name);
            ClearTestHome();
            if (file.name != u"settings.ini"_s) {
                WriteHomeFile(
                    u"settings.ini"_s,
                    "[Main]\r\nDownloadStations=0\r\nCheckUpdates=0\r\nShowBalloons=0\r\n");
            }
            QByteArray before;  // null for the huge file, which is compared by size only
            qint64 beforeSize = damage.huge;
            if (damage.huge > 0) {
                WriteSparse(TestHome() + file.name, damage.huge);
            } else {
                before = damage.bytes(file.sample);
                beforeSize = before.size();
                WriteHomeFile(file.name, before);
            }
            TModalWatcher watcher;

            CreateWindows();
            ShowMainWindow();
            ASSERT_TRUE(windows_->Form1->StartupDone());
            DestroyWindows();

            EXPECT_TRUE(KeptWhole(file.name, before, beforeSize))
                << QDir(TestHome()).entryList(QDir::Files | QDir::Hidden).join(u' ').toStdString();
            for (const TSeenMessage& message : watcher.Seen()) {
                EXPECT_TRUE(message.Text.contains(file.name)) << message.Text.toStdString();
            }
            std::cout << file.name.toStdString() << ", " << damage.name << ": "
                      << watcher.Texts().join(u" | "_s).left(300).toStdString() << '\n';
        }
    }
}

}  // namespace
