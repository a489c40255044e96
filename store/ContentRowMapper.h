#pragma once

#include "store/ContentList.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include "store/RecordArena.h"

class HistoryRow;

// Turns rows of pb_items into records. A mapper shares equal type lists and application
// identifiers between the records it makes, so a large history keeps one copy of each.
class ContentRowMapper {
public:
    // Records are placed in `arena` when one is given (one thread's), else on the heap.
    explicit ContentRowMapper(RecordArena::Cursor* arena = nullptr) : arena_(arena) {}

    // A new record for the row, or none when its type is not a known kind.
    ContentPtr contentFromRow(const HistoryRow& row);

    // The text form of a list column: the entries joined with "|".
    static QString joined(const QStringList& list);
    // A list column read back: split at every "|" (an empty text gives one empty entry).
    static QStringList split(const QString& text);

private:
    template <typename Row> ContentPtr fromRow(const Row& row);
    const QStringList& sharedTypes(QByteArrayView text);
    QString sharedApp(QByteArrayView text);

    RecordArena::Cursor* arena_;
    QHash<QByteArray, QStringList> typeLists_;
    QHash<QByteArray, QString> apps_;
};
