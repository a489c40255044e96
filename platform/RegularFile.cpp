#include "platform/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

RegularFile RegularFile::open(const QString& path)
{
    RegularFile result;
    if (path.isEmpty()) {
        return result;
    }
    // O_NONBLOCK: opening a FIFO for reading waits for a writer, a device may wait for its
    // hardware; neither happens here. O_NOCTTY: a terminal never becomes ours.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        struct stat info {};
        if (::stat(QFile::encodeName(path).constData(), &info) == 0) {
            // There, but not ours to open (a socket, no permission).
            result.kind_ = S_ISDIR(info.st_mode) ? Kind::Folder : Kind::Special;
        }
        return result;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        ::close(fd);
        return result;
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        result.kind_ = S_ISDIR(info.st_mode) ? Kind::Folder : Kind::Special;
        return result;
    }
    // Reads of a regular file never wait on the flag; cleared all the same, as QFile expects a
    // plain descriptor.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    auto file = std::make_unique<QFile>();
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        result.kind_ = Kind::Special;
        return result;
    }
    result.kind_ = Kind::Regular;
    result.file_ = std::move(file);
    result.size_ = info.st_size;
    return result;
}
