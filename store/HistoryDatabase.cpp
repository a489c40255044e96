#include "store/HistoryDatabase.h"

#include "store/HistoryReader.h"
#include "store/HistorySchema.h"
#include "store/HistoryStatements.h"
#include "store/WalCheckpointer.h"

#include <QFile>
#include <QFileInfo>

#include <SQLiteCpp/Database.h>

#include <sqlite3.h>

namespace {

// How long a statement waits for a lock that another process holds (a backup, the sqlite3
// shell) before it fails: long enough for a short lock, short enough not to freeze a copy.
constexpr int kBusyTimeoutMs = 5000;

// The log's length at which a checkpoint beside the writer folds it back into the file.
constexpr int kCheckpointPages = 200;
// Past this length (a burst of inserts outruns the checkpoints beside it) the writer folds the
// log itself, as SQLite would, so that it stays bounded and starts over.
constexpr int kWriterCheckpointPages = 1000;
// A log that a burst grew (its checkpoints held up by a slow disk) shrinks back to this when it
// starts over, so its file does not keep the burst's size.
constexpr const char* kLogSizeLimit = "PRAGMA journal_size_limit = 4194304";

} // namespace

std::shared_ptr<HistoryDatabase> HistoryDatabase::open(const QString& path)
{
    std::shared_ptr<HistoryDatabase> database(new HistoryDatabase);
    bool opened = false;
    database->queue_.sync([&] {
        const bool existed = QFileInfo::exists(path);
        try {
            database->connection_ = std::make_unique<SQLite::Database>(
                path.toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, kBusyTimeoutMs);
        } catch (const SQLite::Exception&) {
            return;
        }
        if (!existed) {
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
        HistorySchema::prepare(*database->connection_);
        try {
            database->connection_->exec(kLogSizeLimit);
        } catch (const SQLite::Exception&) {
            // The log then keeps its largest size; nothing else changes.
        }
        database->statements_ = std::make_unique<HistoryStatements>(database->connection_.get());
        opened = true;
    });
    if (!opened) {
        return nullptr;
    }
    database->reloadReader_ = HistoryReader::open(path);
    database->searchReader_ = HistoryReader::open(path);
    if (database->searchReader_) {
        database->searchReader_->mapPages();
    }
    database->checkpointer_ = WalCheckpointer::open(path);
    if (database->checkpointer_) {
        // A hook of our own replaces the checkpoints the writer would make after its commits:
        // with a reload's snapshot open, one could hold an insert for tens of milliseconds.
        database->queue_.sync([&] {
            sqlite3_wal_hook(database->connection_->getHandle(), &HistoryDatabase::committed,
                             database.get());
        });
    }
    return database;
}

int HistoryDatabase::committed(void* database, sqlite3* connection, const char* name, int pages)
{
    if (pages >= kWriterCheckpointPages) {
        const int result = sqlite3_wal_checkpoint_v2(connection, name, SQLITE_CHECKPOINT_PASSIVE,
                                                     nullptr, nullptr);
        // Another checkpoint running is no failure of the commit.
        return result == SQLITE_BUSY ? SQLITE_OK : result;
    }
    if (pages >= kCheckpointPages) {
        static_cast<HistoryDatabase*>(database)->checkpointer_->request();
    }
    return SQLITE_OK;
}

HistoryDatabase::~HistoryDatabase()
{
    if (checkpointer_) {
        queue_.sync([this] { sqlite3_wal_hook(connection_->getHandle(), nullptr, nullptr); });
        checkpointer_.reset();
    }
    reloadReader_.reset();
    searchReader_.reset();
    // The connection is closed on the queue that used it; the queue then stops.
    queue_.sync([this] {
        statements_.reset();
        connection_.reset();
    });
}

void HistoryDatabase::sync(const std::function<void(HistoryStatements&)>& work)
{
    queue_.sync([&] { work(*statements_); });
}

void HistoryDatabase::readInOrder(const std::function<void()>& atSnapshot,
                                  const std::function<void(HistoryStatements&)>& work)
{
    if (!reloadReader_) {
        sync([&](HistoryStatements& statements) {
            atSnapshot();
            work(statements);
        });
        return;
    }
    reloadReader_->read(
        [&](const std::function<void()>& snapshot) {
            queue_.sync([&] {
                snapshot();
                atSnapshot();
            });
        },
        work);
}

void HistoryDatabase::read(const std::function<void(HistoryStatements&)>& work)
{
    if (!searchReader_) {
        sync(work);
        return;
    }
    searchReader_->read({}, work);
}
