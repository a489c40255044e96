#include "store/DataManager.h"

#include "core/Log.h"
#include "platform/PasteboardTypes.h"
#include "platform/Paths.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A uuid as it may appear in a log line: a hostile row's text is cut short.
QByteArray loggable(const QString& owner)
{
    return owner.left(64).toUtf8();
}

void logForeign(const QString& owner)
{
    qCWarning(lcStore,
              "record %s: a data path outside the data folder, or no regular file, "
              "is left alone",
              loggable(owner).constData());
}

} // namespace

DataManager& DataManager::sharedManager()
{
    static DataManager shared;
    return shared;
}

DataManager::DataManager(QString folder) : folder_(std::move(folder)) {}

QString DataManager::savePath() const
{
    std::call_once(folderOnce_, [this] {
        if (fromDocuments_) {
            folder_ = Paths::dataFolder() + QStringLiteral("/data");
        }
        // It exists from the second launch on, perhaps made open to others by an earlier run.
        Paths::makePrivateFolder(folder_, false);
        Paths::closeToOthers(folder_);
    });
    return folder_;
}

QString DataManager::extensionForType(const QString& type)
{
    using namespace PasteboardTypes;
    if (type == PDF) {
        return QStringLiteral("pdf");
    }
    if (type == PNG) {
        return QStringLiteral("png");
    }
    if (type == TIFF) {
        return QStringLiteral("tiff");
    }
    if (type == HTML) {
        return QStringLiteral("html");
    }
    if (type == RTF || type == RTFD) {
        return QStringLiteral("rtf");
    }
    if (type == String || type == FileURL || type == URL) {
        return QStringLiteral("txt");
    }
    return QStringLiteral("data");
}

std::optional<QStringList>
DataManager::saveDataOfContent(const QString& uuid, const QStringList& pasteboardTypes,
                               const std::optional<QList<QByteArray>>& data) const
{
    const QString extension = pasteboardTypes.isEmpty() ? QStringLiteral("data")
                                                        : extensionForType(pasteboardTypes.first());
    QStringList paths;
    if (!data) {
        return paths;
    }
    const QString stem = savePath() + QLatin1Char('/') + uuid;
    paths.reserve(data->size());
    for (qsizetype i = 0; i < data->size(); ++i) {
        const QString path = i == 0 ? QString(stem + QLatin1Char('.') + extension)
                                    : QString(stem + QLatin1Char(' ') + QString::number(i + 1) +
                                              QStringLiteral(".data"));
        // A record whose data are not all on disk would come back incomplete: it is not kept.
        if (!Paths::writeFileAtomically(path, data->at(i))) {
            qCWarning(lcStore,
                      "record %s: a data file could not be written whole; the record "
                      "is not stored",
                      loggable(uuid).constData());
            deleteDataOfContent(paths, uuid);
            return std::nullopt;
        }
        paths.append(path);
    }
    return paths;
}

bool DataManager::holdsPath(const QString& path) const
{
    const QString folder = savePath();
    if (folder.isEmpty() || path.size() <= folder.size() + 1 || !path.startsWith(folder) ||
        path.at(folder.size()) != QLatin1Char('/')) {
        return false;
    }
    const QStringView name = QStringView(path).mid(folder.size() + 1);
    return !name.contains(QLatin1Char('/')) && name != u"." && name != u".." &&
           !name.contains(QChar(0));
}

std::optional<QByteArray> DataManager::dataWithPath(const QString& path) const
{
    // Read, not mapped: a QByteArray cannot own a mapping, its copies outlive any record that
    // would, and a mapped file truncated by someone else faults the whole process.
    const std::unique_ptr<QFile> file = openDataFile(path);
    if (!file) {
        return std::nullopt;
    }
    QByteArray bytes = file->readAll();
    if (file->error() != QFileDevice::NoError) {
        return std::nullopt;
    }
    return bytes;
}

std::unique_ptr<QFile> DataManager::openDataFile(const QString& path) const
{
    if (!holdsPath(path)) {
        return nullptr;
    }
    // Not following a link, and not waiting on a pipe or device: what is opened is checked
    // before a byte is read.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    auto file = std::make_unique<QFile>();
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return nullptr;
    }
    return file;
}

QList<QByteArray> DataManager::dataWithPaths(const QStringList& paths, const QString& owner) const
{
    QList<QByteArray> data;
    data.reserve(paths.size());
    bool foreign = false;
    for (const QString& path : paths) {
        std::optional<QByteArray> bytes = dataWithPath(path);
        if (!bytes && isForeign(path)) {
            foreign = true;
        }
        data.append(bytes ? std::move(*bytes) : QByteArray());
    }
    if (foreign) {
        logForeign(owner);
    }
    return data;
}

bool DataManager::isForeign(const QString& path) const
{
    if (path.isEmpty()) {
        return false; // names nothing
    }
    if (!holdsPath(path)) {
        return true;
    }
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && !S_ISREG(info.st_mode);
}

void DataManager::deleteDataOfContent(const std::optional<QStringList>& dataPaths,
                                      const QString& owner) const
{
    if (!dataPaths) {
        return;
    }
    bool foreign = false;
    for (const QString& path : *dataPaths) {
        if (isForeign(path)) {
            foreign = true;
            continue;
        }
        // unlink() never follows a link; what stands at the path was a regular file just now.
        ::unlink(QFile::encodeName(path).constData());
    }
    if (foreign) {
        logForeign(owner);
    }
}
