#pragma once

#include <QList>
#include <QString>
#include <QVariant>

// Reads a history database from outside the application, read-only.
namespace HistoryFile {

struct Row {
    QString uuid;
    double date = 0;
    QVariant title; // null for NULL
    qint64 type = -1;
    QString pbType;
    QString data;
    QVariant app; // null for NULL
    bool marked = false;
    QString keyword;
};

// $XDG_DATA_HOME/Quillbox/db.sqlite3 of the current environment.
QString defaultPath();
// Every row in insertion order; empty when the file cannot be read.
QList<Row> rows(const QString& path = defaultPath());
// "ok" when SQLite finds the file sound, else its first complaint.
QString integrityCheck(const QString& path = defaultPath());

} // namespace HistoryFile
