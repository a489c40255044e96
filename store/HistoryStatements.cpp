#include "store/HistoryStatements.h"

#include "store/ContentRowMapper.h"
#include "store/HistoryRow.h"
#include "store/PBContent.h"
#include "store/RecordArena.h"
#include "store/RowCopy.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

const char* const kSelectAll = "SELECT uuid, date, title, type, pb_type, data, app, marked, "
                               "keyword FROM pb_items ORDER BY date DESC";
// A search reads the table in its own order, newest rows first, and sorts the few or many hits
// by date itself: the date index would cost a lookup in the table for every one of its rows.
const char* const kSearch = "SELECT uuid, date, title, type, pb_type, data, app, marked, "
                            "keyword FROM pb_items WHERE keyword LIKE ? ORDER BY rowid DESC";
// For a table without rowids.
const char* const kSearchByDate = "SELECT uuid, date, title, type, pb_type, data, app, marked, "
                                  "keyword FROM pb_items WHERE keyword LIKE ? ORDER BY date DESC";
// Each bound on its own: a query of both reads the whole table, one of either reads one row.
const char* const kBounds =
    "SELECT (SELECT min(rowid) FROM pb_items), (SELECT max(rowid) FROM pb_items)";
// Newest rows first: rows are mostly added in the order of their dates, so a part then needs
// no sort of its own.
const char* const kRange = "SELECT rowid, uuid, date, title, type, pb_type, data, app, marked, "
                           "keyword FROM pb_items WHERE rowid BETWEEN ? AND ? ORDER BY rowid DESC";
// A part of a search first finds its hits and what orders them; the copies of their rows come
// after the results have gone to the list, so a keystroke waits only for the scan.
const char* const kSearchRange =
    "SELECT rowid, date, type FROM pb_items WHERE rowid BETWEEN ? AND ? AND keyword LIKE ? "
    "ORDER BY rowid DESC";
// Each hit's cells go to copy_hit() as they lie in the table's pages: a query's own result row
// would copy every text cell on its way out, and that costs a search matching most rows more
// than its scan.
const char* const kCopyRange =
    "SELECT copy_hit(?1, rowid, uuid, date, title, type, pb_type, data, app, marked, keyword) "
    "FROM pb_items WHERE rowid BETWEEN ?2 AND ?3 AND keyword LIKE ?4 ORDER BY rowid DESC";
const char* const kCopyRow =
    "SELECT copy_hit(?1, rowid, uuid, date, title, type, pb_type, data, app, marked, keyword) "
    "FROM pb_items WHERE rowid = ?2";
const char* const kCopyHit = "copy_hit";
const char* const kHitSink = "quillbox.search.hits";
constexpr int kCopyHitArguments = 11;
// A part keeps room for at most this many rows at first; a sparse range of rowids grows it.
constexpr std::size_t kMostRoomPerPart = 1 << 20;
const char* const kExists = "SELECT 1 FROM pb_items WHERE uuid = ? LIMIT 1";
const char* const kInsert = "INSERT INTO pb_items (uuid, date, title, type, pb_type, data, app, "
                            "marked, keyword) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)";
const char* const kDelete = "DELETE FROM pb_items WHERE uuid = ?";
const char* const kMark = "UPDATE pb_items SET marked = ? WHERE uuid = ?";

// Leaves a cached statement ready for its next use, however the current one ends.
class ResetOnExit {
public:
    explicit ResetOnExit(SQLite::Statement& statement) : statement_(statement) {}
    ~ResetOnExit()
    {
        statement_.tryReset();
        try {
            statement_.clearBindings();
        } catch (const SQLite::Exception&) {
            // The next use binds every parameter anew.
        }
    }
    ResetOnExit(const ResetOnExit&) = delete;
    ResetOnExit& operator=(const ResetOnExit&) = delete;

private:
    SQLite::Statement& statement_;
};

// The same for a query read through SQLite's own calls.
class RawResetOnExit {
public:
    explicit RawResetOnExit(sqlite3_stmt* statement) : statement_(statement) {}
    ~RawResetOnExit()
    {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }
    RawResetOnExit(const RawResetOnExit&) = delete;
    RawResetOnExit& operator=(const RawResetOnExit&) = delete;

private:
    sqlite3_stmt* statement_;
};

void bindText(SQLite::Statement& statement, int index, const QString& text)
{
    statement.bind(index, text.toStdString());
}

void bindOptionalText(SQLite::Statement& statement, int index, const std::optional<QString>& text)
{
    if (text) {
        bindText(statement, index, *text);
    } else {
        statement.bind(index);
    }
}

// The arguments of copy_hit() after the sink, read as HistoryRow reads a query's columns.
class HitArguments {
public:
    explicit HitArguments(sqlite3_value** values) : values_(values) {}
    bool isNull(HistoryRow::Column column) const
    {
        return sqlite3_value_type(value(column)) == SQLITE_NULL;
    }
    QByteArrayView text(HistoryRow::Column column) const
    {
        sqlite3_value* cell = value(column);
        const int type = sqlite3_value_type(cell);
        if (type == SQLITE_NULL) {
            return {};
        }
        // Text and blobs as their bytes lie, without the terminated copy that reading them as
        // text makes; numbers as the text SQLite gives them.
        const auto* bytes = type == SQLITE_TEXT || type == SQLITE_BLOB
                                ? static_cast<const char*>(sqlite3_value_blob(cell))
                                : reinterpret_cast<const char*>(sqlite3_value_text(cell));
        const int size = sqlite3_value_bytes(cell);
        return bytes ? QByteArrayView(bytes, size) : QByteArrayView("", 0);
    }
    double real(HistoryRow::Column column) const { return sqlite3_value_double(value(column)); }
    qint64 integer(HistoryRow::Column column) const { return sqlite3_value_int64(value(column)); }
    qint64 rowid() const { return sqlite3_value_int64(values_[1]); }

private:
    // After the sink and the rowid, the cells in the order of HistoryRow's columns.
    sqlite3_value* value(HistoryRow::Column column) const { return values_[2 + int(column)]; }

    sqlite3_value** values_;
};

// Where copy_hit() puts the copies: the hits in the order the query reads them, each one's
// place among the results.
struct HitSink {
    RecordArena::Cursor* cursor;
    SearchResults::Fill* fill;
    const std::vector<qsizetype>* places;
    const std::vector<qint64>* rowids; // the hits' rowids, in the same order
    std::size_t next = 0;
};

void copyHitCells(sqlite3_context* context, int count, sqlite3_value** values)
{
    auto* sink = static_cast<HitSink*>(sqlite3_value_pointer(values[0], kHitSink));
    if (!sink || count != kCopyHitArguments) {
        sqlite3_result_error(context, "copy_hit: no sink", -1);
        return;
    }
    const HitArguments row(values);
    if (!RowCopy::isRecord(row.integer(HistoryRow::Type))) {
        sqlite3_result_null(context);
        return;
    }
    if (sink->next >= sink->places->size() || (*sink->rowids)[sink->next] != row.rowid() ||
        sink->fill->abandoned()) {
        sqlite3_result_error(context, "copy_hit: not the rows found, or not wanted", -1);
        return;
    }
    const qsizetype place = (*sink->places)[sink->next++];
    if (!sink->fill->has(place)) {
        try {
            sink->fill->put(place, RowCopy::make(RowCopy::cellsOf(row), *sink->cursor));
        } catch (...) {
            // Nothing is thrown through SQLite: the statement fails instead.
            sqlite3_result_error_nomem(context);
            return;
        }
    }
    sqlite3_result_null(context);
}

bool isUtf8(sqlite3* connection)
{
    sqlite3_stmt* query = nullptr;
    bool utf8 = false;
    if (sqlite3_prepare_v2(connection, "PRAGMA encoding", -1, &query, nullptr) == SQLITE_OK &&
        sqlite3_step(query) == SQLITE_ROW) {
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(query, 0));
        utf8 = name && std::strcmp(name, "UTF-8") == 0;
    }
    sqlite3_finalize(query);
    return utf8;
}

// What a search for `text` binds: the text anywhere in the keyword.
QByteArray likePattern(const QString& text)
{
    return (QLatin1Char('%') + text + QLatin1Char('%')).toUtf8();
}

} // namespace

HistoryStatements::HistoryStatements(SQLite::Database* connection) : connection_(connection) {}

HistoryStatements::~HistoryStatements() = default;

SQLite::Statement* HistoryStatements::prepared(std::unique_ptr<SQLite::Statement>& slot,
                                               const char* sql)
{
    if (!slot && connection_) {
        try {
            slot = std::make_unique<SQLite::Statement>(*connection_, sql);
        } catch (const SQLite::Exception&) {
            return nullptr;
        }
    }
    return slot.get();
}

void HistoryStatements::Finalize::operator()(sqlite3_stmt* statement) const
{
    sqlite3_finalize(statement);
}

sqlite3_stmt* HistoryStatements::preparedQuery(RawStatement& slot, const char* sql)
{
    if (!slot && connection_) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v3(connection_->getHandle(), sql, -1, SQLITE_PREPARE_PERSISTENT,
                               &statement, nullptr) != SQLITE_OK) {
            sqlite3_finalize(statement);
            return nullptr;
        }
        slot.reset(statement);
    }
    return slot.get();
}

ContentList HistoryStatements::readContents(sqlite3_stmt* query, RecordArena* arena)
{
    // One query on one thread: reads that pay for threads go in parts, one reader each.
    const HistoryRow::Columns columns = HistoryRow::columnsOf(query);
    std::optional<RecordArena::Cursor> cursor;
    if (arena) {
        cursor.emplace(*arena);
    }
    ContentRowMapper mapper(cursor ? &*cursor : nullptr);
    ContentList contents;
    for (;;) {
        const int stepped = sqlite3_step(query);
        if (stepped == SQLITE_DONE) {
            break;
        }
        if (stepped != SQLITE_ROW) {
            throw SQLite::Exception(connection_->getHandle(), stepped);
        }
        if (ContentPtr content = mapper.contentFromRow(HistoryRow(query, columns))) {
            contents.append(std::move(content));
        }
    }
    return contents;
}

std::optional<ContentList> HistoryStatements::allContents()
{
    sqlite3_stmt* query = preparedQuery(selectAll_, kSelectAll);
    if (!query) {
        return std::nullopt;
    }
    RawResetOnExit reset(query);
    try {
        RecordArena arena;
        return readContents(query, &arena);
    } catch (const SQLite::Exception&) {
        return std::nullopt;
    }
}

std::optional<std::pair<qint64, qint64>> HistoryStatements::rowidBounds()
{
    sqlite3_stmt* query = preparedQuery(bounds_, kBounds);
    if (!query) {
        return std::nullopt;
    }
    RawResetOnExit reset(query);
    if (sqlite3_step(query) != SQLITE_ROW) {
        return std::nullopt;
    }
    if (sqlite3_column_type(query, 0) == SQLITE_NULL) {
        return std::pair<qint64, qint64>(1, 0);
    }
    return std::pair<qint64, qint64>(sqlite3_column_int64(query, 0),
                                     sqlite3_column_int64(query, 1));
}

std::optional<HistoryStatements::LoadedPart>
HistoryStatements::contentsInRowids(qint64 first, qint64 last, RecordArena& arena)
{
    sqlite3_stmt* query = preparedQuery(range_, kRange);
    if (!query) {
        return std::nullopt;
    }
    RawResetOnExit reset(query);
    sqlite3_bind_int64(query, 1, first);
    sqlite3_bind_int64(query, 2, last);
    return readPart(query, std::min<quint64>(quint64(last) - quint64(first) + 1, kMostRoomPerPart),
                    arena, true);
}

std::optional<std::vector<SearchHit>> HistoryStatements::hitsInRowids(const QString& text,
                                                                      qint64 first, qint64 last)
{
    sqlite3_stmt* query = preparedQuery(searchRange_, kSearchRange);
    if (!query) {
        return std::nullopt;
    }
    RawResetOnExit reset(query);
    const QByteArray pattern = likePattern(text);
    sqlite3_bind_int64(query, 1, first);
    sqlite3_bind_int64(query, 2, last);
    if (sqlite3_bind_text(query, 3, pattern.constData(), int(pattern.size()), SQLITE_TRANSIENT) !=
        SQLITE_OK) {
        return std::nullopt;
    }
    std::vector<SearchHit> hits;
    for (;;) {
        const int stepped = sqlite3_step(query);
        if (stepped == SQLITE_DONE) {
            break;
        }
        if (stepped != SQLITE_ROW) {
            return std::nullopt;
        }
        if (RowCopy::isRecord(sqlite3_column_int64(query, 2))) {
            hits.push_back(SearchHit{sqlite3_column_double(query, 1),
                                     sqlite3_column_int64(query, 0), nullptr,
                                     quint32(hits.size())});
        }
    }
    if (!std::is_sorted(hits.begin(), hits.end(), SearchHit::newer)) {
        std::sort(hits.begin(), hits.end(), SearchHit::newer);
    }
    return hits;
}

bool HistoryStatements::prepareCopies()
{
    // The cells are copied as they lie, which is the text a row gives only in a UTF-8 file.
    if (!copyRange_ && connection_ &&
        (!isUtf8(connection_->getHandle()) ||
         sqlite3_create_function_v2(connection_->getHandle(), kCopyHit, kCopyHitArguments,
                                    SQLITE_UTF8 | SQLITE_DIRECTONLY, nullptr, copyHitCells, nullptr,
                                    nullptr, nullptr) != SQLITE_OK)) {
        return false;
    }
    return preparedQuery(copyRange_, kCopyRange) && preparedQuery(copyRow_, kCopyRow);
}

bool HistoryStatements::copyHitsInRowids(const QString& text, qint64 first, qint64 last,
                                         const std::vector<qsizetype>& places,
                                         const std::vector<qint64>& rowids, RecordArena& arena,
                                         SearchResults::Fill& fill)
{
    if (places.size() != rowids.size()) {
        return false;
    }
    if (!prepareCopies()) {
        return false;
    }
    sqlite3_stmt* query = copyRange_.get();
    RawResetOnExit reset(query);
    RecordArena::Cursor cursor(arena);
    HitSink sink{&cursor, &fill, &places, &rowids};
    const QByteArray pattern = likePattern(text);
    sqlite3_bind_pointer(query, 1, &sink, kHitSink, nullptr);
    sqlite3_bind_int64(query, 2, first);
    sqlite3_bind_int64(query, 3, last);
    if (sqlite3_bind_text(query, 4, pattern.constData(), int(pattern.size()), SQLITE_TRANSIENT) !=
        SQLITE_OK) {
        return false;
    }
    for (;;) {
        const int stepped = sqlite3_step(query);
        if (stepped == SQLITE_DONE) {
            return sink.next == places.size();
        }
        if (stepped != SQLITE_ROW) {
            return false;
        }
    }
}

bool HistoryStatements::copyHit(qint64 rowid, qsizetype place, RecordArena::Cursor& cursor,
                                SearchResults::Fill& fill)
{
    if (!prepareCopies()) {
        return false;
    }
    sqlite3_stmt* query = copyRow_.get();
    RawResetOnExit reset(query);
    const std::vector<qsizetype> places = {place};
    const std::vector<qint64> rowids = {rowid};
    HitSink sink{&cursor, &fill, &places, &rowids};
    sqlite3_bind_pointer(query, 1, &sink, kHitSink, nullptr);
    sqlite3_bind_int64(query, 2, rowid);
    while (sqlite3_step(query) == SQLITE_ROW) {
    }
    return fill.has(place);
}

std::optional<SearchHits> HistoryStatements::readHits(sqlite3_stmt* query, RecordArena& arena)
{
    const HistoryRow::Columns columns = HistoryRow::columnsOf(query);
    RecordArena::Cursor cursor(arena);
    SearchHits found;
    for (;;) {
        const int stepped = sqlite3_step(query);
        if (stepped == SQLITE_DONE) {
            break;
        }
        if (stepped != SQLITE_ROW) {
            return std::nullopt;
        }
        const HistoryRow row(query, columns);
        // Held by the list before the copy is made, so that nothing leaks if it throws.
        found.hits.push_back(SearchHit{row.real(HistoryRow::Date), 0, nullptr});
        found.hits.back().row = RowCopy::make(RowCopy::cellsOf(row), cursor);
        if (!found.hits.back().row) {
            found.hits.pop_back(); // no record
        }
    }
    return found;
}

std::optional<HistoryStatements::LoadedPart> HistoryStatements::readPart(sqlite3_stmt* query,
                                                                         std::size_t room,
                                                                         RecordArena& arena,
                                                                         bool numericDates)
{
    const HistoryRow::Columns columns = HistoryRow::columnsOf(query);
    RecordArena::Cursor cursor(arena);
    ContentRowMapper mapper(&cursor);
    LoadedPart part;
    part.records.reserve(room);
    for (;;) {
        const int stepped = sqlite3_step(query);
        if (stepped == SQLITE_DONE) {
            break;
        }
        if (stepped != SQLITE_ROW) {
            return std::nullopt;
        }
        if (numericDates) {
            const int dateType = sqlite3_column_type(query, columns[HistoryRow::Date]);
            if (dateType != SQLITE_FLOAT && dateType != SQLITE_INTEGER) {
                part.ordered = false;
                return part;
            }
        }
        if (ContentPtr content = mapper.contentFromRow(HistoryRow(query, columns))) {
            part.records.push_back(
                LoadedRecord{sqlite3_column_double(query, columns[HistoryRow::Date]),
                             sqlite3_column_int64(query, 0), std::move(content)});
        }
    }
    if (!std::is_sorted(part.records.begin(), part.records.end(), LoadedRecord::newer)) {
        std::sort(part.records.begin(), part.records.end(), LoadedRecord::newer);
    }
    return part;
}

SearchResultsPtr HistoryStatements::resultsMatching(const QString& text)
{
    sqlite3_stmt* query = preparedQuery(search_, kSearch);
    if (!query) {
        query = preparedQuery(searchByDate_, kSearchByDate);
    }
    if (!query) {
        return nullptr;
    }
    RawResetOnExit reset(query);
    const QByteArray pattern = likePattern(text);
    if (sqlite3_bind_text(query, 1, pattern.constData(), int(pattern.size()), SQLITE_TRANSIENT) !=
        SQLITE_OK) {
        return nullptr;
    }
    RecordArena arena;
    std::optional<SearchHits> found = readHits(query, arena);
    if (!found) {
        return nullptr;
    }
    // Newest first; rows of one date keep the order they came in.
    const auto newer = [](const SearchHit& a, const SearchHit& b) { return a.date > b.date; };
    if (!std::is_sorted(found->hits.begin(), found->hits.end(), newer)) {
        std::stable_sort(found->hits.begin(), found->hits.end(), newer);
    }
    std::vector<const std::byte*> rows;
    rows.reserve(found->hits.size());
    for (SearchHit& hit : found->hits) {
        rows.push_back(std::exchange(hit.row, nullptr));
    }
    return std::make_shared<SearchResults>(std::move(rows));
}

ContentList HistoryStatements::contentsMatching(const QString& text)
{
    const SearchResultsPtr results = resultsMatching(text);
    return results ? results->all() : ContentList();
}

bool HistoryStatements::containsUuid(const QString& uuid)
{
    SQLite::Statement* query = prepared(exists_, kExists);
    if (!query) {
        return false;
    }
    ResetOnExit reset(*query);
    try {
        bindText(*query, 1, uuid);
        return query->executeStep();
    } catch (const SQLite::Exception&) {
        return false;
    }
}

bool HistoryStatements::insert(const PBContent& content)
{
    SQLite::Statement* statement = prepared(insert_, kInsert);
    if (!statement) {
        return false;
    }
    // The keyword may be megabytes: SQLite reads it from here, without a copy of its own, and
    // the bindings are cleared before it goes.
    std::optional<QByteArray> keyword = content.keywordUtf8();
    std::string withNul; // a keyword holding a NUL byte is bound with its length
    ResetOnExit reset(*statement);
    try {
        bindText(*statement, 1, content.uuid());
        statement->bind(2, content.date());
        bindOptionalText(*statement, 3, content.title());
        statement->bind(4, static_cast<int64_t>(content.type()));
        bindText(*statement, 5, ContentRowMapper::joined(content.pasteboardTypes()));
        const std::optional<QStringList> paths = content.dataPathArray();
        bindOptionalText(*statement, 6,
                         paths ? std::optional<QString>(ContentRowMapper::joined(*paths))
                               : std::nullopt);
        bindOptionalText(*statement, 7, content.app());
        statement->bind(8, content.marked() ? 1 : 0);
        if (keyword && keyword->contains('\0')) {
            withNul = keyword->toStdString();
            keyword.reset();
            statement->bindNoCopy(9, withNul);
        } else if (keyword) {
            statement->bindNoCopy(9, keyword->constData()); // a QByteArray ends in a NUL
        } else {
            statement->bind(9);
        }
        return statement->exec() == 1;
    } catch (const SQLite::Exception&) {
        return false;
    }
}

bool HistoryStatements::deleteUuid(const QString& uuid)
{
    SQLite::Statement* statement = prepared(delete_, kDelete);
    if (!statement) {
        return false;
    }
    ResetOnExit reset(*statement);
    try {
        bindText(*statement, 1, uuid);
        statement->exec();
        return true;
    } catch (const SQLite::Exception&) {
        return false;
    }
}

QList<bool> HistoryStatements::deleteUuids(const QStringList& uuids)
{
    QList<bool> deleted;
    deleted.reserve(uuids.size());
    sqlite3* handle = connection_ ? connection_->getHandle() : nullptr;
    bool batch = handle && uuids.size() > 1 && sqlite3_get_autocommit(handle) &&
                 sqlite3_exec(handle, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    for (const QString& uuid : uuids) {
        deleted.append(deleteUuid(uuid));
        if (batch && sqlite3_get_autocommit(handle)) {
            // Something rolled the whole transaction back: none of its rows went, and the rest
            // go one commit each.
            deleted.fill(false);
            batch = false;
        }
    }
    if (batch && sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
        deleted.fill(false);
    }
    return deleted;
}

bool HistoryStatements::setMarked(const QString& uuid, bool marked)
{
    SQLite::Statement* statement = prepared(mark_, kMark);
    if (!statement) {
        return false;
    }
    ResetOnExit reset(*statement);
    try {
        statement->bind(1, marked ? 1 : 0);
        bindText(*statement, 2, uuid);
        statement->exec();
        return true;
    } catch (const SQLite::Exception&) {
        return false;
    }
}
