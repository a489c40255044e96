#include "store/HistoryStatements.h"

#include "store/ContentRowMapper.h"
#include "store/HistoryRow.h"
#include "store/PBContent.h"
#include "store/RecordArena.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <sqlite3.h>

#include <algorithm>
#include <string>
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
const char* const kSearchRange =
    "SELECT rowid, uuid, date, title, type, pb_type, data, app, marked, keyword FROM pb_items "
    "WHERE rowid BETWEEN ? AND ? AND keyword LIKE ? ORDER BY rowid DESC";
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

// What a search for `text` binds: the text anywhere in the keyword.
QByteArray likePattern(const QString& text)
{
    return (QLatin1Char('%') + text + QLatin1Char('%')).toUtf8();
}

// Newest first; records of one date keep the order they came in.
void sortByDate(ContentList& contents)
{
    const auto newer = [](const ContentPtr& a, const ContentPtr& b) {
        return a->date() > b->date();
    };
    if (!std::is_sorted(contents.begin(), contents.end(), newer)) {
        std::stable_sort(contents.begin(), contents.end(), newer);
    }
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

std::optional<HistoryStatements::LoadedPart>
HistoryStatements::contentsMatchingInRowids(const QString& text, qint64 first, qint64 last,
                                            RecordArena& arena)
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
    // Hits are far fewer than rows, mostly: room for a few, grown as they come.
    return readPart(query, 0, arena, false);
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

ContentList HistoryStatements::contentsMatching(const QString& text)
{
    sqlite3_stmt* query = preparedQuery(search_, kSearch);
    if (!query) {
        query = preparedQuery(searchByDate_, kSearchByDate);
    }
    if (!query) {
        return {};
    }
    RawResetOnExit reset(query);
    try {
        const QByteArray pattern = likePattern(text);
        if (sqlite3_bind_text(query, 1, pattern.constData(), int(pattern.size()),
                              SQLITE_TRANSIENT) != SQLITE_OK) {
            return {};
        }
        // Hits are made as cheaply as a reload's records: a keystroke may make tens of thousands.
        RecordArena arena;
        ContentList contents = readContents(query, &arena);
        sortByDate(contents);
        return contents;
    } catch (const SQLite::Exception&) {
        return {};
    }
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
