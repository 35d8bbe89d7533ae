#include "platform/os/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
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

// The random part of a temporary name: a 32-bit number in base 36, as TempName writes it.
bool IsRandomPart(QStringView part) {
    return !part.isEmpty() && part.size() <= 7 &&
           std::all_of(part.begin(), part.end(), [](QChar c) {
               return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z');
           });
}

// ".<name>.<random>.tmp" with a non-empty name.
bool IsLeftoverName(const QString& name) {
    static const QString suffix = QStringLiteral(".tmp");
    if (!name.startsWith(u'.') || !name.endsWith(suffix)) {
        return false;
    }
    const QStringView stem = QStringView(name).sliced(1, name.size() - 1 - suffix.size());
    const qsizetype dot = stem.lastIndexOf(u'.');
    return dot > 0 && IsRandomPart(stem.sliced(dot + 1));
}

QByteArray TempName(const QByteArray& folder, const QString& fileName) {
    return folder + "/." + QFile::encodeName(fileName) + '.' +
           QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".tmp";
}

}  // namespace

int RemoveAtomicFileLeftovers(const QString& folder) {
    int removed = 0;
    const QDir dir(folder);
    // NoSymLinks: a link of that name is not ours to follow or remove.
    for (const QFileInfo& entry :
         dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks | QDir::NoDotAndDotDot)) {
        if (IsLeftoverName(entry.fileName()) && QFile::remove(entry.absoluteFilePath())) {
            ++removed;
        }
    }
    return removed;
}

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
        temp_ = TempName(folder_, info.fileName());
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
