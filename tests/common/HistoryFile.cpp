/*
 * Reads, fills and checks the application's SQLite history file directly through SQLiteCpp, from
 * outside the application. rows opens the file read-only and maps each pb_items row into a Row.
 * seed writes each record's blobs as files in a private data folder beside the database, then
 * inserts one pb_items row per record whose data column lists those file paths. integrityCheck
 * runs SQLite's own check. Failures become return values (an empty list, false, or the exception's
 * text), so a test can compare results without catching anything.
 */
#include "tests/common/HistoryFile.h"

#include "platform/Paths.h"
#include "resources/Resources.h"
#include "store/DataManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <SQLiteCpp/SQLiteCpp.h>

namespace {

// Keeps SQL NULL apart from empty text: a NULL column gives an invalid QVariant, and any text,
// even empty, gives a QString variant, which the title and app fields of Row rely on.
QVariant textOrNull(const SQLite::Column& column)
{
    return column.isNull() ? QVariant() : QVariant(QString::fromStdString(column.getString()));
}

} // namespace

namespace HistoryFile {

QString defaultPath()
{
    // GenericDataLocation follows XDG_DATA_HOME on Linux, so redirecting that variable moves this
    // path too.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Quillbox/db.sqlite3");
}

QList<Row> rows(const QString& path)
{
    QList<Row> result;
    // A missing file returns an empty list before SQLite is involved at all.
    if (!QFileInfo::exists(path)) {
        return result;
    }
    try {
        SQLite::Database database(path.toStdString(), SQLite::OPEN_READONLY);
        // Waits up to two seconds for a lock held by a running application instead of failing at
        // once.
        database.setBusyTimeout(2000);
        // ORDER BY rowid gives insertion order, the order in which seed added the rows.
        SQLite::Statement query(database, "SELECT uuid, date, title, type, pb_type, data, app, "
                                          "marked, keyword FROM pb_items ORDER BY rowid");
        while (query.executeStep()) {
            Row row;
            row.uuid = QString::fromStdString(query.getColumn("uuid").getString());
            row.date = query.getColumn("date").getDouble();
            row.title = textOrNull(query.getColumn("title"));
            row.type = query.getColumn("type").getInt64();
            row.pbType = QString::fromStdString(query.getColumn("pb_type").getString());
            row.data = QString::fromStdString(query.getColumn("data").getString());
            row.app = textOrNull(query.getColumn("app"));
            row.marked = query.getColumn("marked").getInt() != 0;
            row.keyword = QString::fromStdString(query.getColumn("keyword").getString());
            result.append(row);
        }
    } catch (const SQLite::Exception&) {
        // Any SQLite error, even after some rows were read, yields an empty list and not a partial
        // one.
        return {};
    }
    return result;
}

bool seed(const QList<Seed>& records, const QString& path)
{
    // For ".../Quillbox/db.sqlite3" the blobs go to ".../Quillbox/data". That folder is made
    // first, so a failure there leaves no new database behind.
    const QString folder = QFileInfo(path).absolutePath();
    const QString dataFolder = folder + QStringLiteral("/data");
    if (!Paths::makePrivateFolder(dataFolder)) {
        return false;
    }
    if (!QFileInfo::exists(path)) {
        // A missing history starts as a copy of the built-in template, which supplies the pb_items
        // table; an existing history is appended to.
        if (!QFile::copy(Resources::templateDatabasePath(), path)) {
            return false;
        }
        // Owner read and write, so the read-write open below can succeed whatever permissions the
        // copy kept.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    try {
        SQLite::Database database(path.toStdString(), SQLite::OPEN_READWRITE);
        // All inserts commit together. An exception or early return destroys the transaction
        // uncommitted, so no row of this call lands, although data files already written stay on
        // disk.
        SQLite::Transaction transaction(database);
        // Seeded rows always get an empty title, never NULL.
        SQLite::Statement insert(database, "INSERT INTO pb_items (uuid, date, title, type, "
                                           "pb_type, data, app, marked, keyword) VALUES "
                                           "(?, ?, '', ?, ?, ?, ?, ?, ?)");
        for (const Seed& record : records) {
            QStringList paths;
            for (qsizetype i = 0; i < record.data.size(); ++i) {
                // For uuid U, the first blob becomes "data/U.<extension for the first pbType>",
                // the second "data/U 2.data", and the third "data/U 3.data".
                QString file = dataFolder + u'/' + record.uuid;
                if (i == 0) {
                    // Only the first file's name depends on a type; value(0) avoids indexing an
                    // empty pbTypes list.
                    file += u'.' + DataManager::extensionForType(record.pbTypes.value(0));
                } else {
                    file += u' ' + QString::number(i + 1) + QStringLiteral(".data");
                }
                if (!Paths::writeFileAtomically(file, record.data[i])) {
                    return false;
                }
                paths.append(file);
            }
            insert.bind(1, record.uuid.toStdString());
            insert.bind(2, record.date);
            insert.bind(3, static_cast<int64_t>(record.type));
            // Several types or paths are stored as one '|'-joined string each; two blobs give
            // "<dir>/U.<ext>|<dir>/U 2.data".
            insert.bind(4, record.pbTypes.join(u'|').toStdString());
            insert.bind(5, paths.join(u'|').toStdString());
            // Only a null app variant binds SQL NULL; any other value binds its text.
            if (record.app.isNull()) {
                insert.bind(6);
            } else {
                insert.bind(6, record.app.toString().toStdString());
            }
            insert.bind(7, record.marked ? 1 : 0);
            insert.bind(8, record.keyword.toStdString());
            insert.exec();
            // Resetting lets the same prepared statement run for the next record, whose values
            // overwrite every binding.
            insert.reset();
        }
        transaction.commit();
    } catch (const SQLite::Exception&) {
        return false;
    }
    return true;
}

QString integrityCheck(const QString& path)
{
    try {
        SQLite::Database database(path.toStdString(), SQLite::OPEN_READONLY);
        // Only the first result row is returned, which is "ok" for a sound file. An open failure,
        // such as a missing file under read-only mode, comes back as the exception's text.
        return QString::fromStdString(database.execAndGet("PRAGMA integrity_check").getString());
    } catch (const SQLite::Exception& error) {
        return QString::fromUtf8(error.what());
    }
}

} // namespace HistoryFile
