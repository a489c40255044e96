#pragma once

#include "store/ContentList.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

class RowBatch;

// Turns rows of pb_items into records. A mapper shares equal type lists and application
// identifiers between the records it makes, so a large history keeps one copy of each.
class ContentRowMapper {
public:
    // A new record for the row, or none when its type is not a known kind.
    ContentPtr contentFromRow(const RowBatch& rows, qsizetype row);
    // Records for every row of the batch that gives one, in order.
    ContentList contentsFromRows(const RowBatch& rows);

    // The text form of a list column: the entries joined with "|".
    static QString joined(const QStringList& list);
    // A list column read back: split at every "|" (an empty text gives one empty entry).
    static QStringList split(const QString& text);

private:
    const QStringList& sharedTypes(QByteArrayView text);
    QString sharedApp(QByteArrayView text);

    QHash<QByteArray, QStringList> typeLists_;
    QHash<QByteArray, QString> apps_;
};
