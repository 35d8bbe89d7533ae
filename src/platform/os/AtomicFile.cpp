#include "platform/os/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>

namespace {

// The rename lives in the folder's entry; syncing the folder makes it survive a power cut.
void SyncFolder(const QByteArray& folder) {
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

AtomicFile::AtomicFile(const QString& path) {
    if (path.isEmpty()) {
        return;
    }
    const QFileInfo info(path);
    target_ = QFile::encodeName(info.absoluteFilePath());
    folder_ = QFile::encodeName(info.absolutePath());
    // A name of our own rather than mkstemp: open() with mode 0666 lets the umask decide the
    // mode of a new file, as for any file the user creates.
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        temp_ = folder_ + "/." + QFile::encodeName(info.fileName()) + '.' +
                QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".tmp";
        fd_ = ::open(temp_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0 && errno != EEXIST) {
            break;
        }
    }
    if (fd_ < 0) {
        temp_.clear();
        return;
    }
    struct stat old {};
    if (::stat(target_.constData(), &old) == 0 && ::fchmod(fd_, old.st_mode & 07777) != 0) {
        failed_ = true;
    }
}

AtomicFile::~AtomicFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
    if (!committed_ && !temp_.isEmpty()) {
        ::unlink(temp_.constData());
    }
}

bool AtomicFile::Write(const char* data, qsizetype size) {
    if (fd_ < 0 || failed_) {
        return false;
    }
    while (size > 0) {
        const ssize_t n = ::write(fd_, data, static_cast<size_t>(size));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            failed_ = true;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

bool AtomicFile::Commit() {
    if (fd_ < 0 || failed_ || committed_) {
        return false;
    }
    const bool synced = ::fsync(fd_) == 0;
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    if (!synced || !closed || ::rename(temp_.constData(), target_.constData()) != 0) {
        failed_ = true;
        return false;
    }
    committed_ = true;
    SyncFolder(folder_);
    return true;
}
