#pragma once

#include "store/ContentList.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

namespace SQLite {
class Statement;
}

// Turns rows of pb_items into records, reading the columns by name. One mapper serves one
// query: it finds the columns once and shares equal type lists and application identifiers
// between the records it makes, so a large history keeps one copy of each.
class ContentRowMapper {
public:
    explicit ContentRowMapper(const SQLite::Statement& query);

    // A new record for the current row, or none when its type is not a known kind.
    ContentPtr contentFromRow(const SQLite::Statement& row);

    // The text form of a list column: the entries joined with "|".
    static QString joined(const QStringList& list);
    // A list column read back: split at every "|" (an empty text gives one empty entry).
    static QStringList split(const QString& text);

private:
    const QStringList& sharedTypes(const char* text, int bytes);
    QString sharedApp(const char* text, int bytes);

    int uuid_;
    int date_;
    int title_;
    int type_;
    int pbType_;
    int data_;
    int app_;
    int marked_;
    int keyword_;
    QHash<QByteArray, QStringList> typeLists_;
    QHash<QByteArray, QString> apps_;
};
