#include "tests/common/HistoryFile.h"

#include <QFileInfo>
#include <QStandardPaths>

#include <SQLiteCpp/SQLiteCpp.h>

namespace {

QVariant textOrNull(const SQLite::Column& column)
{
    return column.isNull() ? QVariant() : QVariant(QString::fromStdString(column.getString()));
}

} // namespace

namespace HistoryFile {

QString defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Quillbox/db.sqlite3");
}

QList<Row> rows(const QString& path)
{
    QList<Row> result;
    if (!QFileInfo::exists(path)) {
        return result;
    }
    try {
        SQLite::Database database(path.toStdString(), SQLite::OPEN_READONLY);
        database.setBusyTimeout(2000);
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
        return {};
    }
    return result;
}

QString integrityCheck(const QString& path)
{
    try {
        SQLite::Database database(path.toStdString(), SQLite::OPEN_READONLY);
        return QString::fromStdString(database.execAndGet("PRAGMA integrity_check").getString());
    } catch (const SQLite::Exception& error) {
        return QString::fromUtf8(error.what());
    }
}

} // namespace HistoryFile
