#pragma once

#include "store/ContentList.h"
#include "store/SearchResults.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace SQLite {
class Database;
class Statement;
} // namespace SQLite

class PBContent;
class RecordArena;
struct sqlite3_stmt;

// The store's statements on pb_items, every value bound. Used on the database queue only.
// Without a connection (or without the table) every statement fails: queries give nothing and
// changes report failure.
class HistoryStatements {
public:
    explicit HistoryStatements(SQLite::Database* connection);
    ~HistoryStatements();
    HistoryStatements(const HistoryStatements&) = delete;
    HistoryStatements& operator=(const HistoryStatements&) = delete;

    // Every row as a record, newest first; none when the query fails.
    std::optional<ContentList> allContents();

    // The first and last rowid of pb_items; (1, 0) when it has no rows, none when the query
    // fails.
    std::optional<std::pair<qint64, qint64>> rowidBounds();
    // One part of a reload: the rows whose rowid is in [first, last] as records placed in
    // `arena`, each with what orders it among all rows, newest first (date, then rowid, both
    // descending: the order of a query by date over its index). `ordered` is false when a row's
    // date is not a number, which this order cannot place as SQLite would.
    struct LoadedRecord {
        double date;
        qint64 rowid;
        ContentPtr content;
        // The order of a part and of the whole reload.
        static bool newer(const LoadedRecord& a, const LoadedRecord& b)
        {
            return a.date != b.date ? a.date > b.date : a.rowid > b.rowid;
        }
    };
    struct LoadedPart {
        std::vector<LoadedRecord> records;
        bool ordered = true;
    };
    std::optional<LoadedPart> contentsInRowids(qint64 first, qint64 last, RecordArena& arena);
    // One part of a search: the rows whose rowid is in [first, last] and whose keyword is LIKE
    // "%text%", without their cells, in the order of resultsMatching (date, then rowid, both
    // descending; a date that is not a number counts as the number SQLite reads from it), each
    // with its place in the order the query reads them (`scan`). None when the query fails.
    std::optional<std::vector<SearchHit>> hitsInRowids(const QString& text, qint64 first,
                                                       qint64 last);
    // The copies of the same part's rows, read again in the same snapshot, put into `fill` at
    // `places` (one per hit, in the order the query reads them, with their `rowids`), skipping
    // those it has. False when the query fails, finds other rows, or the results are no longer
    // wanted.
    bool copyHitsInRowids(const QString& text, qint64 first, qint64 last,
                          const std::vector<qsizetype>& places, const std::vector<qint64>& rowids,
                          RecordArena& arena, SearchResults::Fill& fill);
    // Prepares the queries that copy rows (copyHitsInRowids, copyHit); false when they cannot
    // be, as in a file whose text is not UTF-8.
    bool prepareCopies();
    // The copy of one row put into `fill` at `place`; false when it is not there.
    bool copyHit(qint64 rowid, qsizetype place, RecordArena::Cursor& cursor,
                 SearchResults::Fill& fill);
    // The rows whose keyword is LIKE "%text%", newest first; none when the query fails.
    // The text is bound as it is: "%" and "_" in it keep their LIKE meaning.
    SearchResultsPtr resultsMatching(const QString& text);
    // The same, every record made.
    ContentList contentsMatching(const QString& text);
    bool containsUuid(const QString& uuid);
    bool insert(const PBContent& content);
    // Deletes the rows of `uuids` under one commit (a commit per row holds the caller for
    // seconds when a whole history is cleared); says for each uuid whether its row went.
    QList<bool> deleteUuids(const QStringList& uuids);
    // Succeeds also when no row has that uuid.
    bool setMarked(const QString& uuid, bool marked);

private:
    // One row, in the caller's transaction or its own commit.
    bool deleteUuid(const QString& uuid);
    // The cached statement for `sql`, prepared on first use; none when it cannot be prepared.
    SQLite::Statement* prepared(std::unique_ptr<SQLite::Statement>& slot, const char* sql);
    struct Finalize {
        void operator()(sqlite3_stmt* statement) const;
    };
    using RawStatement = std::unique_ptr<sqlite3_stmt, Finalize>;
    // The cached query for `sql`, read through SQLite's own calls; none when it cannot be
    // prepared.
    sqlite3_stmt* preparedQuery(RawStatement& slot, const char* sql);
    // Records are placed in `arena` when one is given.
    ContentList readContents(sqlite3_stmt* query, RecordArena* arena);
    // Steps a part's query (rowid first, then the columns of a record), making records on the
    // calling thread; with `numericDates`, stops at a date that is not a number, unordered.
    std::optional<LoadedPart> readPart(sqlite3_stmt* query, std::size_t room, RecordArena& arena,
                                       bool numericDates);
    // Steps a search's query, copying its rows into `arena`, in the query's order.
    std::optional<SearchHits> readHits(sqlite3_stmt* query, RecordArena& arena);

    SQLite::Database* connection_;
    RawStatement selectAll_;
    RawStatement bounds_;
    RawStatement range_;
    RawStatement searchRange_;
    RawStatement copyRange_;
    RawStatement copyRow_;
    RawStatement search_;
    RawStatement searchByDate_;
    std::unique_ptr<SQLite::Statement> exists_;
    std::unique_ptr<SQLite::Statement> insert_;
    std::unique_ptr<SQLite::Statement> delete_;
    std::unique_ptr<SQLite::Statement> mark_;
};
