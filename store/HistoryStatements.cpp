#include "store/HistoryStatements.h"

#include "store/ContentRowMapper.h"
#include "store/HistoryRow.h"
#include "store/PBContent.h"
#include "store/RecordArena.h"
#include "store/RowBatch.h"

#include <QThread>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <sqlite3.h>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <future>
#include <mutex>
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

constexpr int kMostBuilders = 4;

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

// Batches to fill: a few more than there are builders, so the query rarely waits for one.
class HistoryStatements::BatchPool {
public:
    explicit BatchPool(int most) : most_(most) {}

    std::unique_ptr<RowBatch> take()
    {
        std::unique_lock lock(mutex_);
        returned_.wait(lock, [this] { return !free_.empty() || made_ < most_; });
        if (free_.empty()) {
            ++made_;
            return std::make_unique<RowBatch>();
        }
        std::unique_ptr<RowBatch> batch = std::move(free_.back());
        free_.pop_back();
        return batch;
    }

    void giveBack(std::shared_ptr<RowBatch>& batch)
    {
        auto emptied = std::make_unique<RowBatch>(std::move(*batch));
        emptied->clear();
        batch.reset();
        {
            std::lock_guard lock(mutex_);
            free_.push_back(std::move(emptied));
        }
        returned_.notify_one();
    }

private:
    std::mutex mutex_;
    std::condition_variable returned_;
    std::vector<std::unique_ptr<RowBatch>> free_;
    int made_ = 0;
    const int most_;
};

// What one builder at work uses: a cursor into the read's arena and a mapper. A batch goes on
// where the last one that used them stopped, so the records of a reload fill their chunks
// without gaps and equal values are shared across batches.
class HistoryStatements::BuilderPool {
public:
    struct Builder {
        explicit Builder(RecordArena* arena)
            : cursor(arena ? std::make_unique<RecordArena::Cursor>(*arena) : nullptr),
              mapper(cursor.get())
        {
        }
        std::unique_ptr<RecordArena::Cursor> cursor;
        ContentRowMapper mapper;
    };

    explicit BuilderPool(RecordArena* arena) : arena_(arena) {}

    std::unique_ptr<Builder> take()
    {
        std::lock_guard lock(mutex_);
        if (free_.empty()) {
            return std::make_unique<Builder>(arena_);
        }
        std::unique_ptr<Builder> builder = std::move(free_.back());
        free_.pop_back();
        return builder;
    }

    void giveBack(std::unique_ptr<Builder> builder)
    {
        std::lock_guard lock(mutex_);
        free_.push_back(std::move(builder));
    }

private:
    RecordArena* arena_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<Builder>> free_;
};

HistoryStatements::HistoryStatements(SQLite::Database* connection) : connection_(connection)
{
    builders_.setMaxThreadCount(qBound(1, QThread::idealThreadCount() - 1, kMostBuilders));
}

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
    // The rows are copied out in batches while the query steps on; the builders turn each batch
    // into records and hand it back to be filled again. So fresh memory goes only to the
    // records, and at most a few batches wait at any time.
    const HistoryRow::Columns columns = HistoryRow::columnsOf(query);
    const auto pool = std::make_shared<BatchPool>(builders_.maxThreadCount() + 2);
    // Waited for below, so it outlives every build; its cursors go before the arena does.
    BuilderPool builders(arena);
    std::vector<std::future<std::vector<ContentPtr>>> parts;
    const auto submit = [&](std::unique_ptr<RowBatch> batch) {
        auto build = std::make_shared<std::packaged_task<std::vector<ContentPtr>()>>(
            [pool, &builders, rows = std::shared_ptr<RowBatch>(std::move(batch))]() mutable {
                std::vector<ContentPtr> contents;
                contents.reserve(rows->size());
                std::unique_ptr<BuilderPool::Builder> builder = builders.take();
                for (qsizetype i = 0; i < rows->size(); ++i) {
                    if (ContentPtr content = builder->mapper.contentFromRow(rows->row(i))) {
                        contents.push_back(std::move(content));
                    }
                }
                builders.giveBack(std::move(builder));
                pool->giveBack(rows);
                return contents;
            });
        parts.push_back(build->get_future());
        builders_.start([build] { (*build)(); });
    };
    std::exception_ptr failure;
    try {
        std::unique_ptr<RowBatch> batch = pool->take();
        for (;;) {
            const int stepped = sqlite3_step(query);
            if (stepped == SQLITE_DONE) {
                break;
            }
            if (stepped != SQLITE_ROW) {
                throw SQLite::Exception(connection_->getHandle(), stepped);
            }
            batch->append(HistoryRow(query, columns));
            if (batch->isFull()) {
                submit(std::move(batch));
                batch = pool->take();
            }
        }
        if (batch->size() > 0) {
            submit(std::move(batch));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Every part is waited for, also after a failure: the builders use the pool till the end.
    std::size_t total = 0;
    std::vector<std::vector<ContentPtr>> built;
    built.reserve(parts.size());
    for (auto& part : parts) {
        try {
            built.push_back(part.get());
            total += built.back().size();
        } catch (...) {
            failure = failure ? failure : std::current_exception();
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    ContentList contents;
    contents.reserve(static_cast<qsizetype>(total));
    for (std::vector<ContentPtr>& part : built) {
        for (ContentPtr& content : part) {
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
    std::string keyword;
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
        if (const std::optional<QString> text = content.keyword()) {
            keyword = text->toStdString();
            statement->bindNoCopy(9, keyword);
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
