#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace {

constexpr QFileDevice::Permissions kPrivateFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions kPrivateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// The part of a large file that is handed to the disk while the rest is still written.
constexpr qint64 kWrittenBackPart = qint64(4) << 20;

QString dataLocation()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

} // namespace

namespace Paths {

void closeToOthers(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(name.constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
        info.st_uid == ::geteuid() && (info.st_mode & 077) != 0) {
        ::chmod(name.constData(), 0700);
    }
}

QString dataFolder()
{
    const QString base = dataLocation();
    if (base.isEmpty()) {
        return {};
    }
    const QString folder = base + QStringLiteral("/Quillbox");
    makePrivateFolder(folder);
    closeToOthers(folder);
    return folder;
}

QString groupContainer(const QString& groupIdentifier)
{
    const QString base = dataLocation();
    if (base.isEmpty() || groupIdentifier.isEmpty()) {
        return {};
    }
    const QString folder = base + QLatin1Char('/') + groupIdentifier;
    makePrivateFolder(folder);
    closeToOthers(folder);
    return folder;
}

bool makePrivateFolder(const QString& path, bool withParents)
{
    QFileInfo info(path);
    if (info.isDir()) {
        return true;
    }
    QDir dir;
    const bool made = withParents ? dir.mkpath(path) : dir.mkdir(path);
    if (!made) {
        return QFileInfo(path).isDir();
    }
    QFile::setPermissions(path, kPrivateFolder);
    return true;
}

void closeSettingsFile(const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (path.isEmpty() || !makePrivateFolder(folder)) {
        return;
    }
    closeToOthers(folder);
    const QByteArray name = QFile::encodeName(path);
    // Opened without following a link: what a link points to is not ours to change.
    const int file = ::open(name.constData(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file < 0) {
        return;
    }
    struct stat info {};
    if (::fstat(file, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
        (info.st_mode & 077) != 0) {
        ::fchmod(file, 0600);
    }
    ::close(file);
}

bool writeFileAtomically(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    // Unbuffered, so a short write (a full disk, a file-size limit) shows in write()'s answer:
    // a buffered one fails only in the flush inside commit(), which then renames a truncated
    // file into place all the same.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        return false;
    }
    file.setPermissions(kPrivateFile);
    // A copy of hundreds of megabytes goes to the disk part by part as it is written, so the
    // flush before the rename waits for its last part only.
    for (qint64 at = 0; at < bytes.size();) {
        const qint64 part = std::min<qint64>(kWrittenBackPart, bytes.size() - at);
        if (file.write(bytes.constData() + at, part) != part) {
            file.cancelWriting();
            return false;
        }
        if (bytes.size() > kWrittenBackPart) {
            ::sync_file_range(file.handle(), at, part, SYNC_FILE_RANGE_WRITE);
        }
        at += part;
    }
    if (!file.flush()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace Paths
