#pragma once

#include <QByteArrayView>
#include <QtGlobal>

#include <array>

namespace SQLite {
class Statement;
}

// The current row of a pb_items query, read in place: nothing is copied out of the statement,
// so a reload touches no memory but the records it makes. The columns are found by name once
// per query. Valid until the query steps on.
class HistoryRow {
public:
    enum Column { Uuid, Date, Title, Type, PbType, Data, App, Marked, Keyword, ColumnCount };
    using Columns = std::array<int, ColumnCount>; // column indexes in the query

    static Columns columnsOf(const SQLite::Statement& query);

    HistoryRow(const SQLite::Statement& query, const Columns& columns)
        : query_(query), columns_(columns)
    {
    }

    bool isNull(Column column) const;
    // The text of a cell; empty for NULL.
    QByteArrayView text(Column column) const;
    double real(Column column) const;
    qint64 integer(Column column) const;

private:
    const SQLite::Statement& query_;
    const Columns& columns_;
};
