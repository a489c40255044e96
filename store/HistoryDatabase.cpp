#include "store/HistoryDatabase.h"

#include "core/Log.h"

#include "store/HistoryLoader.h"
#include "store/HistoryReader.h"
#include "store/HistorySchema.h"
#include "store/HistoryStatements.h"
#include "store/WalCheckpointer.h"

#include "core/MainQueue.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <SQLiteCpp/Database.h>

#include <sqlite3.h>

#include <stdexcept>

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

// The most parts a reload reads side by side, each on a core of its own.
constexpr int kMostReloadParts = 8;
// The most parts a search reads side by side: a keystroke leaves the other cores to the rest.
constexpr int kMostSearchParts = 4;

// Opens up to `parts` read-only connections, each made ready by `prepare` and ended by `stop`,
// and as many helper threads as there are connections beyond the first.
void openReaders(const QString& path, int parts, void (HistoryReader::*prepare)(),
                 const std::atomic<bool>& stop,
                 std::vector<std::unique_ptr<HistoryReader>>& readers, QThreadPool& helpers)
{
    for (int part = 0; part < parts; ++part) {
        std::unique_ptr<HistoryReader> reader = HistoryReader::open(path);
        if (!reader) {
            break;
        }
        (reader.get()->*prepare)();
        reader->stopWhen(stop);
        readers.push_back(std::move(reader));
    }
    helpers.setMaxThreadCount(qMax(1, int(readers.size()) - 1));
}

} // namespace

HistoryDatabase::HistoryDatabase()
{
    reloadHelpers_.setObjectName(QStringLiteral("qb-reload-part"));
    searchHelpers_.setObjectName(QStringLiteral("qb-search-part"));
}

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
        // Every checkpoint is ours from the first statement on: SQLite's own would run on
        // whatever thread commits, the main thread among them.
        sqlite3_wal_hook(database->connection_->getHandle(), &HistoryDatabase::committed,
                         database.get());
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
    database->path_ = path;
    // The checkpoints beside the writer: with a reload's snapshot open, one made by the
    // writer after its commit could hold an insert for tens of milliseconds.
    std::unique_ptr<WalCheckpointer> checkpointer = WalCheckpointer::open(path);
    database->queue_.sync([&] { database->checkpointer_ = std::move(checkpointer); });
    return database;
}

int HistoryDatabase::committed(void* database, sqlite3*, const char*, int pages)
{
    auto* self = static_cast<HistoryDatabase*>(database);
    if (pages >= kWriterCheckpointPages) {
        if (self->queue_.isWorkerThread()) {
            self->checkpointOnWriter();
        } else if (!self->writerCheckpointQueued_.exchange(true)) {
            // A statement that a caller ran itself (the queue was idle) commits on the caller's
            // thread, the main thread among them: the fold waits for the worker.
            self->queue_.async([self] {
                self->writerCheckpointQueued_ = false;
                self->checkpointOnWriter();
            });
        }
    } else if (pages >= kCheckpointPages && self->checkpointer_) {
        self->checkpointer_->request();
    }
    return SQLITE_OK;
}

void HistoryDatabase::checkpointOnWriter()
{
    // A fold of a few megabytes with its sync: never on the thread that draws the windows.
    QB_ASSERT_NOT_MAIN_THREAD();
    if (!connection_) {
        return;
    }
    // Another checkpoint running is no failure; a later commit asks again.
    sqlite3_wal_checkpoint_v2(connection_->getHandle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr,
                              nullptr);
}

HistoryDatabase::~HistoryDatabase()
{
    close();
}

void HistoryDatabase::stopReads()
{
    readsStopped_ = true;
}

void HistoryDatabase::close()
{
    stopReads();
    // Readers first: a search or reload under way has finished by the time its caller's
    // pool is joined; the helpers are idle then.
    reloadHelpers_.waitForDone();
    searchHelpers_.waitForDone();
    reloadReaders_.clear();
    searchReaders_.clear();
    // The connection is closed by the worker that used it, after the work queued before: the
    // last connection's close folds the log, which is no work for the main thread either.
    queue_.async([this] {
        if (connection_) {
            sqlite3_wal_hook(connection_->getHandle(), nullptr, nullptr);
        }
        checkpointer_.reset();
        statements_.reset();
        connection_.reset();
    });
    queue_.finish();
}

void HistoryDatabase::sync(const std::function<void(HistoryStatements&)>& work)
{
    queue_.sync([&] {
        if (!statements_) {
            throw std::runtime_error("the history is closed");
        }
        // Counted as ended also when the work throws.
        struct Counted {
            HistoryDatabase& database;
            explicit Counted(HistoryDatabase& counted) : database(counted)
            {
                database.writesBegun_.fetch_add(1);
            }
            ~Counted() { database.writesEnded_.fetch_add(1); }
            Counted(const Counted&) = delete;
            Counted& operator=(const Counted&) = delete;
        } counted(*this);
        work(*statements_);
    });
}

void HistoryDatabase::async(std::function<void(HistoryStatements&)> work)
{
    queue_.async([this, work = std::move(work)] {
        struct Counted {
            HistoryDatabase& database;
            explicit Counted(HistoryDatabase& counted) : database(counted)
            {
                database.writesBegun_.fetch_add(1);
            }
            ~Counted() { database.writesEnded_.fetch_add(1); }
            Counted(const Counted&) = delete;
            Counted& operator=(const Counted&) = delete;
        } counted(*this);
        try {
            work(*statements_);
        } catch (const std::exception& error) {
            qCWarning(lcStore, "a database job failed: %s", error.what());
        }
    });
}

void HistoryDatabase::openReloadReaders()
{
    // A reload reads its parts side by side, one connection each.
    openReaders(path_, qBound(1, QThread::idealThreadCount(), kMostReloadParts),
                &HistoryReader::keepFewPages, readsStopped_, reloadReaders_, reloadHelpers_);
}

std::optional<HistoryLists> HistoryDatabase::loadAllInOrder(const std::function<void()>& atSnapshot)
{
    // Opened by the first reload, on its own thread, so that the start does not wait for them.
    std::call_once(reloadReadersOpened_, [this] { openReloadReaders(); });
    if (reloadReaders_.empty()) {
        std::optional<HistoryLists> lists;
        sync([&](HistoryStatements& statements) {
            atSnapshot();
            if (std::optional<ContentList> contents = statements.allContents()) {
                lists.emplace();
                lists->load(std::move(*contents));
            }
        });
        return lists;
    }
    std::vector<std::unique_ptr<HistoryReader::Session>> sessions;
    for (const auto& reader : reloadReaders_) {
        sessions.push_back(std::make_unique<HistoryReader::Session>(*reader));
    }
    if (readsStopped_) {
        return std::nullopt;
    }
    // Every part's snapshot is taken while the writer waits, so all hold the same rows. A part
    // whose transaction did not begin would read on its own: the first reader then reads all.
    bool shared = true;
    queue_.sync([&] {
        for (const auto& session : sessions) {
            shared = session->fixSnapshot() && shared;
        }
        atSnapshot();
    });
    std::vector<HistoryStatements*> readers;
    for (const auto& session : sessions) {
        readers.push_back(&session->statements());
        if (!shared) {
            break;
        }
    }
    return HistoryLoader::load(readers, reloadHelpers_);
}

void HistoryDatabase::openSearchReaders()
{
    // Every search scans the whole table: each connection maps the file.
    openReaders(path_, qBound(1, QThread::idealThreadCount() / 2, kMostSearchParts),
                &HistoryReader::mapPages, readsStopped_, searchReaders_, searchHelpers_);
}

SearchResultsPtr HistoryDatabase::search(const QString& text,
                                         const std::function<void(SearchResultsPtr)>& early)
{
    std::call_once(searchReadersOpened_, [this] { openSearchReaders(); });
    if (searchReaders_.empty()) {
        SearchResultsPtr results;
        sync([&](HistoryStatements& statements) { results = statements.resultsMatching(text); });
        if (early) {
            early(std::move(results));
        }
        return results;
    }
    std::vector<std::unique_ptr<HistoryReader::Session>> sessions;
    for (const auto& reader : searchReaders_) {
        sessions.push_back(std::make_unique<HistoryReader::Session>(*reader));
    }
    if (readsStopped_) {
        return {};
    }
    // Taken back to back, not in the writer's order: waiting for the queue could hold a
    // keystroke behind a long write. Only work on the writer while they are taken can set two
    // parts apart (a delete of many rows seen by one part and not by the next); then the first
    // part alone reads the table.
    const quint64 endedBefore = writesEnded_.load();
    bool shared = true;
    for (const auto& session : sessions) {
        shared = session->fixSnapshot() && shared;
    }
    shared = shared && writesBegun_.load() == endedBefore;
    std::vector<HistoryStatements*> readers;
    for (const auto& session : sessions) {
        readers.push_back(&session->statements());
        if (!shared) {
            break;
        }
    }
    return HistoryLoader::search(readers, searchHelpers_, text, HistoryLoader::kLeastRowsPerPart,
                                 early);
}
