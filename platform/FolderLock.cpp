/*
 * Takes the folder's lock by opening quillbox.lock and asking flock for an exclusive lock without
 * waiting. The open descriptor is kept as the hold.
 */
#include "platform/FolderLock.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

FolderLock::FolderLock(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder + QStringLiteral("/quillbox.lock"));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Only EWOULDBLOCK means another holder; any other flock failure leaves heldByAnother
        // false.
        heldByAnother_ = errno == EWOULDBLOCK;
        ::close(fd);
        return;
    }
    fd_ = fd;
}

FolderLock::~FolderLock()
{
    if (fd_ >= 0) {
        ::close(fd_); // lets go of the lock; the file stays for the next holder
    }
}
