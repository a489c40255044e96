#pragma once

#include "store/ContentList.h"

#include <QString>
#include <QThreadPool>

#include <memory>
#include <optional>

namespace SQLite {
class Database;
class Statement;
} // namespace SQLite

class PBContent;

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
    // The rows whose keyword is LIKE "%text%", newest first; empty when the query fails.
    // The text is bound as it is: "%" and "_" in it keep their LIKE meaning.
    ContentList contentsMatching(const QString& text);
    bool containsUuid(const QString& uuid);
    bool insert(const PBContent& content);
    bool deleteUuid(const QString& uuid);
    // Succeeds also when no row has that uuid.
    bool setMarked(const QString& uuid, bool marked);

private:
    class BatchPool;
    // The cached statement for `sql`, prepared on first use; none when it cannot be prepared.
    SQLite::Statement* prepared(std::unique_ptr<SQLite::Statement>& slot, const char* sql);
    ContentList readContents(SQLite::Statement& query);

    SQLite::Database* connection_;
    QThreadPool builders_; // make records from rows while the query steps on
    std::unique_ptr<SQLite::Statement> selectAll_;
    std::unique_ptr<SQLite::Statement> search_;
    std::unique_ptr<SQLite::Statement> searchByDate_;
    std::unique_ptr<SQLite::Statement> exists_;
    std::unique_ptr<SQLite::Statement> insert_;
    std::unique_ptr<SQLite::Statement> delete_;
    std::unique_ptr<SQLite::Statement> mark_;
};
