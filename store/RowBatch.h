#pragma once

#include "store/HistoryRow.h"

#include <QByteArrayView>
#include <QtGlobal>

#include <array>
#include <vector>

// Rows of a pb_items query copied out of the statement, so that records can be made from them
// on other threads while the query steps on. A batch keeps its room when cleared: batches are
// used again, so a reload touches fresh memory only for the records it makes.
class RowBatch {
public:
    static constexpr qsizetype kRows = 1024;

    RowBatch();

    // Copies the current row.
    void append(const HistoryRow& row);
    void clear();
    qsizetype size() const { return static_cast<qsizetype>(rows_.size()); }
    // Full at kRows rows, or sooner when long texts fill its room.
    bool isFull() const;

    // One copied row, read as the query's own row is.
    class Row {
    public:
        Row(const RowBatch& batch, qsizetype index) : batch_(batch), index_(index) {}
        bool isNull(HistoryRow::Column column) const;
        QByteArrayView text(HistoryRow::Column column) const;
        double real(HistoryRow::Column column) const;
        qint64 integer(HistoryRow::Column column) const;

    private:
        const RowBatch& batch_;
        qsizetype index_;
    };
    Row row(qsizetype index) const { return Row(*this, index); }

private:
    static constexpr int kTextColumns = 6;
    struct Cells {
        std::array<qsizetype, kTextColumns> offset{};
        std::array<qint32, kTextColumns> length{}; // -1: NULL
        double date = 0;
        qint64 type = 0;
        qint64 marked = 0;
        bool dateIsNull = false;
    };
    static int textSlot(HistoryRow::Column column);

    std::vector<Cells> rows_;
    std::vector<char> texts_; // every text of the batch, one after the other
};
