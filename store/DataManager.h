#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <mutex>
#include <optional>

// Owns the folder of data files: one file per representation of a record, named after it.
// Keeps no state but the folder path; usable from any thread.
class DataManager {
public:
    // The one instance; its folder is "data" in the Documents folder.
    static DataManager& sharedManager();

    // A manager of the given folder (created, without parents, on first use).
    explicit DataManager(QString folder);
    DataManager(const DataManager&) = delete;
    DataManager& operator=(const DataManager&) = delete;

    // The data folder: created owner-only on first use, then fixed.
    QString savePath() const;

    // Writes each representation of the record `uuid` to its file and answers the paths in the
    // order of the data (empty when there is no data). The first type names the first file's
    // extension.
    QStringList saveDataOfContent(const QString& uuid, const QStringList& pasteboardTypes,
                                  const std::optional<QList<QByteArray>>& data) const;

    // The whole file, or none when it cannot be read.
    std::optional<QByteArray> dataWithPath(const QString& path) const;

    // Removes every file of a record's dataPathArray, ignoring errors.
    void deleteDataOfContent(const std::optional<QStringList>& dataPaths) const;

    // Extension of the first data file for a record whose first pasteboard type is `type`.
    static QString extensionForType(const QString& type);

private:
    DataManager() : fromDocuments_(true) {}

    mutable std::once_flag folderOnce_;
    mutable QString folder_;
    bool fromDocuments_ = false;
};
