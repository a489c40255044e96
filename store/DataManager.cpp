#include "store/DataManager.h"

#include "platform/Log.h"
#include "platform/PasteboardTypes.h"
#include "platform/Paths.h"

#include <QFile>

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
            folder_ = Paths::documentsFolder() + QStringLiteral("/data");
        }
        // It exists from the second launch on.
        Paths::makePrivateFolder(folder_, false);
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

QStringList DataManager::saveDataOfContent(const QString& uuid, const QStringList& pasteboardTypes,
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
        // The path is kept even when the write fails, so positions stay paired with the types;
        // a missing file reads back as an empty block.
        if (!Paths::writeFileAtomically(path, data->at(i))) {
            qCWarning(lcStore) << "could not write data file" << path;
        }
        paths.append(path);
    }
    return paths;
}

std::optional<QByteArray> DataManager::dataWithPath(const QString& path) const
{
    // Read, not mapped: a QByteArray cannot own a mapping, its copies outlive any record that
    // would, and a mapped file truncated by someone else faults the whole process.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        return std::nullopt;
    }
    return bytes;
}

void DataManager::deleteDataOfContent(const std::optional<QStringList>& dataPaths) const
{
    if (!dataPaths) {
        return;
    }
    for (const QString& path : *dataPaths) {
        // Only files: a stored path never takes a folder with it.
        QFile::remove(path);
    }
}
