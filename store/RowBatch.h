#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QtGlobal>

#include <array>

namespace SQLite {
class Statement;
}

// Rows of a pb_items query copied out of the statement, so that records can be made from them
// on other threads while the query steps on. The columns are found by name once per query.
class RowBatch {
public:
    enum Column { Uuid, Date, Title, Type, PbType, Data, App, Marked, Keyword, ColumnCount };
    using Columns = std::array<int, ColumnCount>; // column indexes in the query

    static Columns columnsOf(const SQLite::Statement& query);

    // Copies the current row of `query`.
    void append(const SQLite::Statement& query, const Columns& columns);
    qsizetype size() const { return rows_.size(); }

    bool isNull(qsizetype row, Column column) const { return cell(row, column).length < 0; }
    // The text of a cell; empty for NULL.
    QByteArrayView text(qsizetype row, Column column) const;
    double real(qsizetype row, Column column) const { return cell(row, column).real; }
    qint64 integer(qsizetype row, Column column) const { return cell(row, column).integer; }

private:
    struct Cell {
        qsizetype offset = 0;
        int length = -1; // -1: NULL
        double real = 0;
        qint64 integer = 0;
    };
    using Row = std::array<Cell, ColumnCount>;

    const Cell& cell(qsizetype row, Column column) const { return rows_[row][column]; }

    QByteArray texts_; // every text of the batch, one after the other
    QList<Row> rows_;
};
