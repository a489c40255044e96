#pragma once

#include <QByteArrayView>
#include <QtGlobal>

#include <array>

struct sqlite3_stmt;

// The current row of a pb_items query, read in place: nothing is copied out of the statement,
// so a reload touches no memory but the records it makes. The columns are found by name once
// per query. Valid until the query steps on.
class HistoryRow {
public:
    enum Column { Uuid, Date, Title, Type, PbType, Data, App, Marked, Keyword, ColumnCount };
    using Columns = std::array<int, ColumnCount>; // column indexes in the query

    static Columns columnsOf(sqlite3_stmt* query);

    HistoryRow(sqlite3_stmt* query, const Columns& columns) : query_(query), columns_(columns) {}

    bool isNull(Column column) const;
    // The text of a cell; empty for NULL.
    QByteArrayView text(Column column) const;
    double real(Column column) const;
    qint64 integer(Column column) const;

private:
    sqlite3_stmt* query_; // read through SQLite's own calls: a reload reads a million cells
    const Columns& columns_;
};
