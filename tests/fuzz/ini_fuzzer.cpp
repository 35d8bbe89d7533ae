// The INI layer on any file: reading never fails, and a value written and saved reads back from
// the file, whatever else the file held.
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/os/IniFile.h"

namespace {

QString Folder() {
    static const QString folder = [] {
        // In memory where there is such a folder: every save syncs the file to its disk.
        const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm")
                                                                       : QDir::tempPath();
        const QString path = base + QStringLiteral("/volnar-fuzz-ini-") +
                             QString::number(QCoreApplication::applicationPid());
        QDir().mkpath(path);
        return path;
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
    Folder();
    // Registered once the folder's name exists, so it runs before the name is destroyed.
    std::atexit([] { QDir(Folder()).removeRecursively(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString path = Folder() + QStringLiteral("/settings.ini");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            std::abort();
        }
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    const QString main = QStringLiteral("Main");
    const QString volume = QStringLiteral("Volume");
    {
        TIniFile ini(path);
        (void)ini.ReadString(main, volume, QString());
        (void)ini.ReadInteger(main, QStringLiteral("AutoDeleteTime"), 12);
        (void)ini.ReadBool(QStringLiteral("Window"), QStringLiteral("Top"), false);
        (void)TIniFile::ParseInteger(
            QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
        ini.WriteInteger(main, volume, 42);
        ini.WriteString(QStringLiteral("Server"), QStringLiteral("UpdateHost"),
                        QStringLiteral("http://radio.example.org"));
        if (!ini.UpdateFile()) {
            std::abort();
        }
    }
    const TIniFile again(path);
    if (again.ReadInteger(main, volume, -1) != 42 ||
        again.ReadString(QStringLiteral("Server"), QStringLiteral("UpdateHost"), QString()) !=
            QStringLiteral("http://radio.example.org")) {
        std::abort();
    }
    return 0;
}
