#include "store/RowBatch.h"

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>

namespace {

constexpr const char* kColumnNames[RowBatch::ColumnCount] = {
    "uuid", "date", "title", "type", "pb_type", "data", "app", "marked", "keyword"};

} // namespace

RowBatch::Columns RowBatch::columnsOf(const SQLite::Statement& query)
{
    Columns columns{};
    for (int column = 0; column < ColumnCount; ++column) {
        columns[column] = query.getColumnIndex(kColumnNames[column]);
    }
    return columns;
}

void RowBatch::append(const SQLite::Statement& query, const Columns& columns)
{
    Row row;
    for (int column = 0; column < ColumnCount; ++column) {
        const SQLite::Column value = query.getColumn(columns[column]);
        Cell& cell = row[column];
        if (value.isNull()) {
            continue;
        }
        switch (column) {
        case Date:
            cell.real = value.getDouble();
            break;
        case Type:
        case Marked:
            cell.integer = value.getInt64();
            break;
        default: {
            const char* text = value.getText();
            cell.length = value.getBytes();
            cell.offset = texts_.size();
            texts_.append(text, cell.length);
            continue;
        }
        }
        cell.length = 0;
    }
    rows_.append(row);
}

QByteArrayView RowBatch::text(qsizetype row, Column column) const
{
    const Cell& value = cell(row, column);
    if (value.length <= 0) {
        return {};
    }
    return QByteArrayView(texts_.constData() + value.offset, value.length);
}
