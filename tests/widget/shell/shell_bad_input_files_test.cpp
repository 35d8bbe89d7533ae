// Damaged files in the program folder: every file the program reads at start and writes at the end
// (the settings, the favourites, the hidden stations), each in every damaged form a disk, an
// editor or another program leaves. A start and an orderly end with each: no crash, the user told
// where a file could not be read, and the file never replaced by less than it held (it stays as it
// was, grows, or is kept whole beside as ".bak").
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>

#include <random>

#include "app/MainForm.h"
#include "support/QtPrinters.h"
#include "support/ShellFixture.h"

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kHugeFileBytes = qint64{200} << 20;

// One of the program's files and what it holds when it is sound.
struct ProgramFile {
    QString name;
    QString good;           // sound content, CR LF lines
    QByteArray outOfRange;  // readable lines whose values no program writes
};

const std::vector<ProgramFile>& ProgramFiles() {
    static const std::vector<ProgramFile> files = {
        {u"settings.ini"_s,
         u"[Main]\r\nDownloadStations=0\r\nCheckUpdates=0\r\nShowBalloons=0\r\nVolume=40\r\n"
         u"[Window]\r\nLeft=10\r\nTop=10\r\n"_s,
         "[Main]\r\nDownloadStations=0\r\nVolume=99999999999\r\nAutoDeleteTime=-5\r\n"
         "ChangeVolumeValue=0x7FFFFFFF\r\n[Window]\r\nLeft=-2147483648\r\nTop=2147483647\r\n"
         "Width=-1\r\nHeight=999999999\r\n[Server]\r\nDirectoryPerCountry=-40\r\n"},
        {u"Favorites.dat"_s, u"Альфа=http://127.0.0.1:9/a\u00a60\u00a60\u00a6\r\n"_s,
         "Alpha=http://127.0.0.1:9/a\xA6"
         "99999\xA6"
         "-7\xA6\r\n"
         "Beta=http://127.0.0.1:9/b\xA6"
         "-1\xA6"
         "2147483648\xA6\r\n"},
        {u"HideStations.ini"_s, u"Русское Радио\r\n"_s,
         QByteArray(100'000, 'n') + "\r\n=\r\n\xA6\xA6\xA6\r\n"},
    };
    return files;
}

// A damaged form of a file: its bytes, or (huge) a sparse file of that many zero bytes.
struct Damage {
    const char* name;
    std::function<QByteArray(const ProgramFile&)> bytes;
    qint64 huge = 0;
};

QByteArray Binary() {
    std::mt19937 random(12345);
    QByteArray bytes(8192, Qt::Uninitialized);
    for (char& byte : bytes) {
        byte = static_cast<char>(random());
    }
    return bytes;
}

QByteArray Utf16WithoutMark(const QString& text) {
    QStringEncoder encoder(QStringConverter::Utf16LE);  // no mark unless asked for
    return encoder.encode(text);
}

const std::vector<Damage>& Damages() {
    static const std::vector<Damage> damages = {
        {"empty", [](const ProgramFile&) { return QByteArray(); }},
        {"binary", [](const ProgramFile&) { return Binary(); }},
        {"200 MB", nullptr, kHugeFileBytes},
        {"one 10 MB line", [](const ProgramFile&) { return QByteArray(10 << 20, 'x'); }},
        {"invalid UTF-8",
         [](const ProgramFile& file) {
             return file.good.toUtf8() + "\xC3\x28\xE2\x82\xFF\xFE\xF0\x9F\x98\r\n";
         }},
        {"UTF-16 without a mark",
         [](const ProgramFile& file) { return Utf16WithoutMark(file.good); }},
        {"NUL bytes",
         [](const ProgramFile& file) {
             QByteArray bytes = file.good.toUtf8();
             bytes.insert(3, QByteArray(5, '\0'));
             return bytes + QByteArray("\0\r\n\0", 4);
         }},
        {"CR only",
         [](const ProgramFile& file) { return file.good.toUtf8().replace("\r\n", "\r"); }},
        {"fields out of range", [](const ProgramFile& file) { return file.outOfRange; }},
    };
    return damages;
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
        for (const Damage& damage : Damages()) {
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
                before = damage.bytes(file);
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
