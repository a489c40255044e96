#include "store/HistoryReader.h"

#include "platform/Log.h"
#include "store/HistoryStatements.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <sqlite3.h>

namespace {

constexpr int kBusyTimeoutMs = 2000;
// The most of the file that a mapping reader maps; pages beyond are read as usual.
constexpr const char* kMapSize = "PRAGMA mmap_size = 1073741824";

// Ends the read transaction however the work ends.
class EndOnExit {
public:
    explicit EndOnExit(SQLite::Database& connection) : connection_(connection) {}
    ~EndOnExit()
    {
        if (!connection_.getHandle() || sqlite3_get_autocommit(connection_.getHandle())) {
            return;
        }
        try {
            connection_.exec("COMMIT");
        } catch (const SQLite::Exception&) {
            // Nothing was written; a failed end leaves nothing behind.
        }
    }
    EndOnExit(const EndOnExit&) = delete;
    EndOnExit& operator=(const EndOnExit&) = delete;

private:
    SQLite::Database& connection_;
};

} // namespace

std::unique_ptr<HistoryReader> HistoryReader::open(const QString& path)
{
    std::unique_ptr<HistoryReader> reader(new HistoryReader);
    try {
        reader->connection_ =
            // One query at a time, under our own lock: SQLite's lock around every call goes.
            std::make_unique<SQLite::Database>(path.toStdString(),
                                               SQLite::OPEN_READONLY | SQLite::OPEN_NOMUTEX);
        reader->connection_->setBusyTimeout(kBusyTimeoutMs);
    } catch (const SQLite::Exception& error) {
        qCInfo(lcStore, "no read-only connection: %s", error.what());
        return nullptr;
    }
    reader->statements_ = std::make_unique<HistoryStatements>(reader->connection_.get());
    return reader;
}

HistoryReader::~HistoryReader() = default;

void HistoryReader::read(
    const std::function<void(const std::function<void()>& snapshot)>& takeSnapshot,
    const std::function<void(HistoryStatements&)>& work)
{
    std::lock_guard lock(mutex_);
    SQLite::Database& connection = *connection_;
    EndOnExit end(connection);
    bool begun = false;
    try {
        connection.exec("BEGIN");
        begun = true;
    } catch (const SQLite::Exception&) {
        // Each statement then reads on its own.
    }
    if (takeSnapshot) {
        takeSnapshot([&] {
            if (!begun) {
                return;
            }
            try {
                // The first read of a transaction fixes its snapshot.
                SQLite::Statement first(connection, "SELECT 1 FROM sqlite_schema LIMIT 1");
                (void)first.executeStep();
            } catch (const SQLite::Exception&) {
                // The table's own query takes the snapshot instead, a little later.
            }
        });
    }
    work(*statements_);
}

void HistoryReader::mapPages()
{
    std::lock_guard lock(mutex_);
    try {
        connection_->exec(kMapSize);
    } catch (const SQLite::Exception&) {
        // The pages are then read through the cache.
    }
}
