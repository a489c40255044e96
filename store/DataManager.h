#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>

// Owns the folder of data files: one file per representation of a record, named after it.
// Keeps no state but the folder path; usable from any thread.
class DataManager {
public:
    // The one instance; its folder is "data" in the data folder.
    static DataManager& sharedManager();

    // A manager of the given folder (created, without parents, on first use).
    explicit DataManager(QString folder);
    DataManager(const DataManager&) = delete;
    DataManager& operator=(const DataManager&) = delete;

    // The data folder: created owner-only on first use, then fixed.
    QString savePath() const;

    // Writes each representation of the record `uuid` to its file and answers the paths in the
    // order of the data (empty when there is no data). The first type names the first file's
    // extension. None when a file cannot be written whole: the files written for the record are
    // removed again.
    std::optional<QStringList>
    saveDataOfContent(const QString& uuid, const QStringList& pasteboardTypes,
                      const std::optional<QList<QByteArray>>& data) const;

    // Whether `path` names an entry directly in the data folder, exactly as this manager names
    // its files: no other folder, no "..", nothing to resolve.
    bool holdsPath(const QString& path) const;

    // The whole file, or none when it cannot be read. Only a regular file that the data folder
    // holds is read; anything else (a path elsewhere, a link, a device, a pipe) is never opened.
    std::optional<QByteArray> dataWithPath(const QString& path) const;
    // The same file opened for reading, for a reader that takes what it needs; none as above.
    std::unique_ptr<QFile> openDataFile(const QString& path) const;

    // The files at `paths`, in order; a file that cannot be read gives an empty block, so every
    // later block keeps its position. Paths the data folder does not hold give one log line
    // naming `owner` (a record's uuid).
    QList<QByteArray> dataWithPaths(const QStringList& paths, const QString& owner) const;

    // Removes every regular file of a record's dataPathArray that the data folder holds,
    // ignoring errors. Anything else is left alone, with one log line naming `owner` (the
    // record's uuid).
    void deleteDataOfContent(const std::optional<QStringList>& dataPaths,
                             const QString& owner) const;

    // Extension of the first data file for a record whose first pasteboard type is `type`.
    static QString extensionForType(const QString& type);

private:
    DataManager() : fromDocuments_(true) {}
    // A path that names something this manager must not touch: outside the folder, or in it
    // but no regular file. A missing file in the folder is not foreign.
    bool isForeign(const QString& path) const;

    mutable std::once_flag folderOnce_;
    mutable QString folder_;
    bool fromDocuments_ = false;
};
