#include "store/HistoryDatabase.h"

#include "store/HistoryReader.h"
#include "store/HistorySchema.h"
#include "store/HistoryStatements.h"

#include <QFile>
#include <QFileInfo>

#include <SQLiteCpp/Database.h>

namespace {

// How long a statement waits for a lock that another process holds (a backup, the sqlite3
// shell) before it fails: long enough for a short lock, short enough not to freeze a copy.
constexpr int kBusyTimeoutMs = 5000;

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
        database->statements_ = std::make_unique<HistoryStatements>(database->connection_.get());
        opened = true;
    });
    if (!opened) {
        return nullptr;
    }
    database->reloadReader_ = HistoryReader::open(path);
    database->searchReader_ = HistoryReader::open(path);
    return database;
}

HistoryDatabase::~HistoryDatabase()
{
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
