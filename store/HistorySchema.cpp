#include "store/HistorySchema.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <string>

namespace {

int userVersion(SQLite::Database& connection)
{
    SQLite::Statement query(connection, "PRAGMA user_version");
    return query.executeStep() ? query.getColumn(0).getInt() : 0;
}

void setUserVersion(SQLite::Database& connection, int version)
{
    // PRAGMA takes no bound parameters; the value is one of our own constants.
    connection.exec("PRAGMA user_version = " + std::to_string(version));
}

// Moves the schema from `version` to `version + 1`.
void migrateFrom(SQLite::Database& connection, int version)
{
    switch (version) {
    case 0:
        // Files from before the version was kept already have today's columns.
        break;
    default:
        break;
    }
    setUserVersion(connection, version + 1);
}

} // namespace

namespace HistorySchema {

void prepare(SQLite::Database& connection)
{
    try {
        connection.exec("PRAGMA journal_mode = WAL");
        connection.exec("PRAGMA synchronous = NORMAL");
        if (!connection.tableExists("pb_items")) {
            return;
        }
        SQLite::Transaction transaction(connection);
        for (int version = userVersion(connection); version < kCurrentVersion; ++version) {
            migrateFrom(connection, version);
        }
        transaction.commit();
    } catch (const SQLite::Exception&) {
        // Statements on this connection fail the same way later; the store copes with that.
    }
}

} // namespace HistorySchema
