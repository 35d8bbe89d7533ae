#include "platform/os/ProgramFolder.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString WithSlash(QString folder) {
    if (!folder.endsWith(u'/')) {
        folder += u'/';
    }
    return folder;
}

// access() rather than the permission bits: it answers for this process's user and sees a
// read-only mount, which is what decides whether our files can be written there.
bool IsWritableFolder(const QString& folder) {
    return !folder.isEmpty() && QFileInfo(folder).isDir() &&
           ::access(QFile::encodeName(folder).constData(), W_OK) == 0;
}

QString ExecutableFolder() {
    if (QCoreApplication::instance() != nullptr) {
        return QCoreApplication::applicationDirPath();
    }
    // Code running before the application object exists (tests, early start-up).
    const QString exe = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    return exe.isEmpty() ? QString() : QFileInfo(exe).absolutePath();
}

}  // namespace

QString ResolveProgramFolder(const QString& volnarHome, const QString& exeDir,
                             const QString& xdgDataHome, const QString& home) {
    QString folder;
    if (!volnarHome.isEmpty()) {
        folder = QDir(volnarHome).absolutePath();
    } else if (IsWritableFolder(exeDir)) {
        folder = QDir(exeDir).absolutePath();
    } else {
        // The XDG rules ignore a relative XDG_DATA_HOME.
        const QString dataHome = QDir::isAbsolutePath(xdgDataHome)
                                     ? xdgDataHome
                                     : home + QStringLiteral("/.local/share");
        folder = QDir(dataHome).absoluteFilePath(QStringLiteral("volnar"));
    }
    QDir().mkpath(folder);
    return WithSlash(QDir::cleanPath(folder));
}

QString ProgramFolder() {
    static const QString folder =
        ResolveProgramFolder(qEnvironmentVariable("VOLNAR_HOME"), ExecutableFolder(),
                             qEnvironmentVariable("XDG_DATA_HOME"), QDir::homePath());
    return folder;
}

QString ProgramFile(const QString& name) {
    return ProgramFolder() + name;
}
