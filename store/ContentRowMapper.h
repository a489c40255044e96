#pragma once

#include "store/ContentList.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

#include "store/RecordArena.h"

class HistoryRow;
class RowCopy;

// Turns rows of pb_items into records. A mapper shares equal type lists and application
// identifiers between the records it makes, so a large history keeps one copy of each.
class ContentRowMapper {
public:
    // Records are placed in `arena` when one is given (one thread's), else on the heap.
    explicit ContentRowMapper(RecordArena::Cursor* arena = nullptr) : arena_(arena) {}

    // A new record for the row, or none when its type is not a known kind.
    ContentPtr contentFromRow(const HistoryRow& row);
    // The same from a copy of a row.
    ContentPtr contentFromRow(const RowCopy& row);

    // The text form of a list column: the entries joined with "|".
    static QString joined(const QStringList& list);
    // A list column read back: split at every "|" (an empty text gives one empty entry).
    static QStringList split(const QString& text);

private:
    // One value per distinct cell text, made once. A history has a handful of type lists and
    // applications: those are found by comparing bytes, cheaper than hashing each cell; the
    // hash holds any beyond.
    template <typename T> class Shared {
    public:
        template <typename Make> const T& value(QByteArrayView text, const Make& make);

    private:
        static constexpr std::size_t kFew = 16;
        std::vector<std::pair<QByteArray, T>> few_;
        QHash<QByteArray, T> more_;
    };

    template <typename Row> ContentPtr fromRow(const Row& row);

    RecordArena::Cursor* arena_;
    Shared<QStringList> typeLists_;
    Shared<QString> apps_;
};
