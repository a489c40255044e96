#include "store/HistoryReader.h"

#include "core/Log.h"
#include "store/HistoryStatements.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <sqlite3.h>

#include <utility>

namespace {

constexpr int kBusyTimeoutMs = 2000;
// The most of the file that a mapping reader maps; pages beyond are read as usual.
constexpr const char* kMapSize = "PRAGMA mmap_size = 1073741824";
// Enough for the table's inner pages, which a scan or a lookup visits again and again.
constexpr const char* kFewPages = "PRAGMA cache_size = 64";
// Virtual-machine steps between two looks at the stop: well under a millisecond of a scan.
constexpr int kStepsPerLook = 1000;

// Ends the read transaction, if one is open. Nothing was written: a failed end leaves nothing
// behind.
void endRead(SQLite::Database& connection) noexcept
{
    if (!connection.getHandle() || sqlite3_get_autocommit(connection.getHandle())) {
        return;
    }
    try {
        connection.exec("COMMIT");
    } catch (const SQLite::Exception&) {
    }
}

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

HistoryReader::Session::Session(HistoryReader& reader) : reader_(reader), lock_(reader.mutex_)
{
    if (std::exchange(reader_.keepsFewPages_, false)) {
        try {
            // Set here, not at open: the pragma reads the schema, which the start need not wait
            // for.
            reader_.connection_->exec(kFewPages);
        } catch (const SQLite::Exception&) {
            // The cache then keeps its usual size until the end of each read.
        }
    }
    try {
        reader_.connection_->exec("BEGIN");
        begun_ = true;
    } catch (const SQLite::Exception&) {
        // Each statement then reads on its own.
    }
}

HistoryReader::Session::~Session()
{
    endRead(*reader_.connection_);
    if (reader_.releasesPages_) {
        sqlite3_db_release_memory(reader_.connection_->getHandle());
    }
}

bool HistoryReader::Session::fixSnapshot()
{
    if (!begun_) {
        return false;
    }
    try {
        // The first read of a transaction fixes its snapshot.
        SQLite::Statement first(*reader_.connection_, "SELECT 1 FROM sqlite_schema LIMIT 1");
        (void)first.executeStep();
        return true;
    } catch (const SQLite::Exception&) {
        // The table's own query takes the snapshot instead, a little later.
        return false;
    }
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

void HistoryReader::keepFewPages()
{
    std::lock_guard lock(mutex_);
    releasesPages_ = true;
    keepsFewPages_ = true;
}

void HistoryReader::stopWhen(const std::atomic<bool>& stop)
{
    std::lock_guard lock(mutex_);
    sqlite3_progress_handler(
        connection_->getHandle(), kStepsPerLook,
        [](void* flag) {
            return static_cast<const std::atomic<bool>*>(flag)->load(std::memory_order_relaxed) ? 1
                                                                                                : 0;
        },
        const_cast<std::atomic<bool>*>(&stop));
}
