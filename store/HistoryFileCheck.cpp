#include "store/HistoryFileCheck.h"

#include "core/Log.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <sqlite3.h>

namespace {

// Why the file cannot serve as the history, or the empty text when it can (or when its state
// cannot be told now).
QString unusableBecause(const QString& path)
{
    try {
        SQLite::Database connection(QFile::encodeName(path).toStdString(), SQLite::OPEN_READONLY);
        // Reading the schema reads the header and the first page: a file that is no database,
        // or one cut short, fails here.
        if (!connection.tableExists("pb_items")) {
            return QStringLiteral("no table pb_items");
        }
        SQLite::Statement probe(connection, "SELECT uuid FROM pb_items LIMIT 1");
        (void)probe.executeStep();
        return QString();
    } catch (const SQLite::Exception& error) {
        switch (error.getErrorCode()) {
        case SQLITE_NOTADB:
            return QStringLiteral("not a database");
        case SQLITE_CORRUPT:
            return QStringLiteral("damaged");
        default:
            // Busy, locked, no permission, an I/O error: the file may be sound.
            return QString();
        }
    }
}

QString freeNameBeside(const QString& path)
{
    const QString stem = path + QStringLiteral(".unusable-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString candidate = stem;
    for (int i = 2;
         QFileInfo::exists(candidate) || QFileInfo::exists(candidate + QStringLiteral("-wal"));
         ++i) {
        candidate = stem + QLatin1Char('-') + QString::number(i);
    }
    return candidate;
}

} // namespace

namespace HistoryFileCheck {

QString setAsideIfUnusable(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) {
        return QString();
    }
    const QString reason = unusableBecause(path);
    if (reason.isEmpty()) {
        return QString();
    }
    const QString moved = freeNameBeside(path);
    if (!QFile::rename(path, moved)) {
        qCWarning(lcStore, "history file unusable (%s), and it could not be moved aside",
                  qUtf8Printable(reason));
        return QString();
    }
    // A log or shared memory left beside a new file would be read into it.
    for (const QString& suffix : {QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        if (QFileInfo::exists(path + suffix)) {
            QFile::rename(path + suffix, moved + suffix);
        }
    }
    qCWarning(lcStore,
              "history file unusable (%s): moved aside to %s; recording goes on in a "
              "new one",
              qUtf8Printable(reason), qUtf8Printable(moved));
    return moved;
}

} // namespace HistoryFileCheck
