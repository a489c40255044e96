/*
 * Reads the current row of an SQLite query in place. columnsOf finds, once per query, the index of
 * each known column name and leaves -1 for names the query does not return; a HistoryRow then
 * reads cells through those indexes with SQLite's column calls, so the statement must stay on the
 * row it was made for.
 */
#include "store/HistoryRow.h"

#include <sqlite3.h>

#include <cstring>

namespace {

// Entry i is the name looked for as Column i, so this order must match the enum.
constexpr const char* kColumnNames[HistoryRow::ColumnCount] = {
    "uuid", "date", "title", "type", "pb_type", "data", "app", "marked", "keyword"};

} // namespace

HistoryRow::Columns HistoryRow::columnsOf(sqlite3_stmt* query)
{
    Columns columns{};
    // -1 marks a column the query does not return.
    columns.fill(-1);
    const int count = sqlite3_column_count(query);
    for (int index = 0; index < count; ++index) {
        const char* name = sqlite3_column_name(query, index);
        for (int column = 0; column < ColumnCount; ++column) {
            // A name returned twice keeps its last index, since later matches overwrite earlier
            // ones.
            if (name && std::strcmp(name, kColumnNames[column]) == 0) {
                columns[column] = index;
            }
        }
    }
    return columns;
}

bool HistoryRow::isNull(Column column) const
{
    return sqlite3_column_type(query_, columns_[column]) == SQLITE_NULL;
}

QByteArrayView HistoryRow::text(Column column) const
{
    // The text first, then its length, as SQLite asks; NULL gives no text.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(query_, columns_[column]));
    if (!text) {
        return {};
    }
    return QByteArrayView(text, sqlite3_column_bytes(query_, columns_[column]));
}

double HistoryRow::real(Column column) const
{
    return sqlite3_column_double(query_, columns_[column]);
}

qint64 HistoryRow::integer(Column column) const
{
    return sqlite3_column_int64(query_, columns_[column]);
}
