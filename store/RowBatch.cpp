/*
 * Copies each pb_items row's six text cells into one shared byte buffer, keeping per-row offsets
 * and lengths plus the date, type and marked numbers, and reads them back by column through Row.
 * append and Row use the same column-to-slot mapping from textSlot, and clear keeps the capacity
 * reserved in the constructor.
 */
#include "store/RowBatch.h"

namespace {

// A soft limit: isFull checks it only after each append, so the buffer can pass it by one row's
// texts; it is also the capacity reserved up front.
constexpr std::size_t kTextRoom = 512 * 1024;

} // namespace

RowBatch::RowBatch()
{
    rows_.reserve(kRows);
    texts_.reserve(kTextRoom);
}

// Gives -1 for every column that is not a text (Date, Type, Marked), which the readers use to fall
// through to the numeric cells.
int RowBatch::textSlot(HistoryRow::Column column)
{
    switch (column) {
    case HistoryRow::Uuid:
        return 0;
    case HistoryRow::Title:
        return 1;
    case HistoryRow::PbType:
        return 2;
    case HistoryRow::Data:
        return 3;
    case HistoryRow::App:
        return 4;
    case HistoryRow::Keyword:
        return 5;
    default:
        return -1;
    }
}

void RowBatch::append(const HistoryRow& row)
{
    Cells& cells = rows_.emplace_back();
    for (const HistoryRow::Column column :
         {HistoryRow::Uuid, HistoryRow::Title, HistoryRow::PbType, HistoryRow::Data,
          HistoryRow::App, HistoryRow::Keyword}) {
        const int slot = textSlot(column);
        if (row.isNull(column)) {
            // A NULL cell gets length -1 and no offset; text() returns an empty view for it just
            // as for an empty string, so only isNull tells them apart.
            cells.length[slot] = -1;
            continue;
        }
        const QByteArrayView text = row.text(column);
        // An offset rather than a pointer, because texts_ may reallocate as it grows; views handed
        // out by text() are invalid after the next append or clear.
        cells.offset[slot] = static_cast<qsizetype>(texts_.size());
        cells.length[slot] = static_cast<qint32>(text.size());
        texts_.insert(texts_.end(), text.begin(), text.end());
    }
    cells.dateIsNull = row.isNull(HistoryRow::Date);
    cells.date = row.real(HistoryRow::Date);
    cells.type = row.integer(HistoryRow::Type);
    cells.marked = row.integer(HistoryRow::Marked);
}

bool RowBatch::isFull() const
{
    // E.g. 1000 rows whose texts total 524,300 bytes make the batch full before kRows.
    return size() >= kRows || texts_.size() >= kTextRoom;
}

void RowBatch::clear()
{
    rows_.clear();
    texts_.clear();
}

bool RowBatch::Row::isNull(HistoryRow::Column column) const
{
    const int slot = textSlot(column);
    if (slot >= 0) {
        return batch_.rows_[index_].length[slot] < 0;
    }
    return column == HistoryRow::Date && batch_.rows_[index_].dateIsNull;
}

QByteArrayView RowBatch::Row::text(HistoryRow::Column column) const
{
    const int slot = textSlot(column);
    const Cells& cells = batch_.rows_[index_];
    // A length of 0 or -1 (NULL) gives an empty view without touching the buffer.
    if (slot < 0 || cells.length[slot] <= 0) {
        return {};
    }
    return QByteArrayView(batch_.texts_.data() + cells.offset[slot], cells.length[slot]);
}

double RowBatch::Row::real(HistoryRow::Column column) const
{
    return column == HistoryRow::Date ? batch_.rows_[index_].date : 0;
}

qint64 RowBatch::Row::integer(HistoryRow::Column column) const
{
    const Cells& cells = batch_.rows_[index_];
    switch (column) {
    case HistoryRow::Type:
        return cells.type;
    case HistoryRow::Marked:
        return cells.marked;
    default:
        return 0;
    }
}
