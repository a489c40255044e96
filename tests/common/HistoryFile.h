#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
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

// A record to put into a history before the application starts.
struct Seed {
    QString uuid;
    double date = 0;
    qint64 type = 0;
    QStringList pbTypes;
    QList<QByteArray> data; // written as the record's data files
    QVariant app = QString();
    bool marked = false;
    QString keyword;
};

// $XDG_DATA_HOME/Quillbox/db.sqlite3 of the current environment.
QString defaultPath();
// Every row in insertion order; empty when the file cannot be read.
QList<Row> rows(const QString& path = defaultPath());
// Creates the history from the built-in template, if missing, and adds the records with their
// data files beside it, named as the application names them.
bool seed(const QList<Seed>& records, const QString& path = defaultPath());
// "ok" when SQLite finds the file sound, else its first complaint.
QString integrityCheck(const QString& path = defaultPath());

} // namespace HistoryFile
