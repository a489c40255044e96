#include "store/HistoryRow.h"

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>

namespace {

constexpr const char* kColumnNames[HistoryRow::ColumnCount] = {
    "uuid", "date", "title", "type", "pb_type", "data", "app", "marked", "keyword"};

} // namespace

HistoryRow::Columns HistoryRow::columnsOf(const SQLite::Statement& query)
{
    Columns columns{};
    for (int column = 0; column < ColumnCount; ++column) {
        columns[column] = query.getColumnIndex(kColumnNames[column]);
    }
    return columns;
}

bool HistoryRow::isNull(Column column) const
{
    return query_.getColumn(columns_[column]).isNull();
}

QByteArrayView HistoryRow::text(Column column) const
{
    const SQLite::Column value = query_.getColumn(columns_[column]);
    if (value.isNull()) {
        return {};
    }
    // The text first, then its length, as SQLite asks.
    const char* text = value.getText(nullptr);
    return QByteArrayView(text, value.getBytes());
}

double HistoryRow::real(Column column) const
{
    return query_.getColumn(columns_[column]).getDouble();
}

qint64 HistoryRow::integer(Column column) const
{
    return query_.getColumn(columns_[column]).getInt64();
}
