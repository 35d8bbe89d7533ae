// Threads: AcquireInstanceLock may be called from any thread; the table of held locks is guarded
// by one mutex, held while a lock is taken.
#include "platform/os/SingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <cerrno>
#include <mutex>

namespace {

QString SafeName(const QString& name) {
    QString safe = name;
    for (QChar& c : safe) {
        if (c == u'/' || c == u'\0') {
            c = u'_';
        }
    }
    return safe;
}

std::mutex heldMutex;
// Descriptors of the locks this process holds, by name; never closed, so the locks last until
// the process ends.
QHash<QString, int> held;

}  // namespace

QString InstanceLockPath(const QString& name) {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir()) {
        return QDir(runtime).filePath(QStringLiteral("volnar-%1.lock").arg(SafeName(name)));
    }
    return QDir(QDir::tempPath())
        .filePath(QStringLiteral("volnar-%1-%2.lock").arg(SafeName(name)).arg(::getuid()));
}

bool AcquireInstanceLock(const QString& name) {
    const std::lock_guard lock(heldMutex);
    if (held.contains(name)) {
        return true;
    }
    const QByteArray path = QFile::encodeName(InstanceLockPath(name));
    // O_NOFOLLOW: in a shared temporary folder another user could plant a symbolic link here.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return true;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_uid != ::getuid() || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return true;
    }
    int rc = 0;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const bool busy = errno == EWOULDBLOCK;
        ::close(fd);
        return !busy;
    }
    // The holder's process id, for whoever looks at the file; the lock itself is the flock.
    const QByteArray pid = QByteArray::number(static_cast<qint64>(::getpid())) + '\n';
    if (::ftruncate(fd, 0) == 0) {
        [[maybe_unused]] const ssize_t written = ::write(fd, pid.constData(), pid.size());
    }
    held.insert(name, fd);
    return true;
}
