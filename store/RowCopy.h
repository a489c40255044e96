#pragma once

#include "store/HistoryRow.h"
#include "store/RecordArena.h"

#include <QByteArrayView>
#include <QtGlobal>

#include <array>
#include <cstddef>
#include <optional>

// A copy of the cells of one pb_items row that a record is made of (its keyword cut as a record
// keeps it), read back as HistoryRow reads a query's row. A search keeps its hits as copies and
// makes records only of those that are shown. Copies are made in a reader's arena, or on the
// heap when larger than its blocks, and live until released.
class RowCopy {
public:
    explicit RowCopy(const std::byte* copy) : copy_(copy) {}

    // The cells of a row as read from it: a text cell's bytes, none for NULL.
    struct Cells {
        double date = 0;
        qint64 type = 0;
        qint64 marked = 0;
        std::array<std::optional<QByteArrayView>, 6> texts; // in the order of kTextCells
    };
    static constexpr std::array<HistoryRow::Column, 6> kTextCells = {
        HistoryRow::Uuid, HistoryRow::Title, HistoryRow::PbType,
        HistoryRow::Data, HistoryRow::App,   HistoryRow::Keyword};
    // The cells of anything read like a HistoryRow.
    template <typename Row> static Cells cellsOf(const Row& row)
    {
        Cells cells{row.real(HistoryRow::Date),
                    row.integer(HistoryRow::Type),
                    row.integer(HistoryRow::Marked),
                    {}};
        for (std::size_t i = 0; i < kTextCells.size(); ++i) {
            if (!row.isNull(kTextCells[i])) {
                cells.texts[i] = row.text(kTextCells[i]);
            }
        }
        return cells;
    }

    // Whether a row of this type is a record (one of the kinds).
    static bool isRecord(qint64 type);
    // A copy of the cells; none when they are no record (the type is not one of the kinds).
    // Throws std::bad_alloc when the system has no memory left.
    static const std::byte* make(const Cells& cells, RecordArena::Cursor& arena);
    static void release(const std::byte* copy) noexcept;

    bool isNull(HistoryRow::Column column) const;
    // The text of a cell; empty for NULL.
    QByteArrayView text(HistoryRow::Column column) const;
    double real(HistoryRow::Column column) const;
    qint64 integer(HistoryRow::Column column) const;

private:
    const std::byte* copy_;
};
