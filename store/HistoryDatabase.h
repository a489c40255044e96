#pragma once

#include "core/SerialQueue.h"

#include "store/HistoryLists.h"
#include "store/SearchResults.h"

#include <QString>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace SQLite {
class Database;
}
class HistoryReader;
class HistoryStatements;
class WalCheckpointer;
struct sqlite3;

// The history file's one connection and the one serial queue on which every statement runs.
class HistoryDatabase {
public:
    // Opens (creating when missing) the database at `path` for reading and writing; none when
    // it cannot be opened at all. A file created here is owner-only.
    static std::shared_ptr<HistoryDatabase> open(const QString& path);

    ~HistoryDatabase(); // close()
    HistoryDatabase(const HistoryDatabase&) = delete;
    HistoryDatabase& operator=(const HistoryDatabase&) = delete;

    // Runs `work` on the database queue while the caller waits.
    void sync(const std::function<void(HistoryStatements&)>& work);
    // Queues `work` behind what is on the database queue and returns at once; counted as a
    // write like sync's. A job that throws is logged.
    void async(std::function<void(HistoryStatements&)> work);
    bool isCurrent() const { return queue_.isCurrent(); }
    // Ends the work submitted, closes every connection and joins every thread of the
    // database; later statements fail. Not on the database queue.
    void close();
    // Reloads and searches under way end soon, with nothing, and later ones read nothing: what
    // they would find no longer matters (the store is closing). The writer goes on. Any thread.
    void stopReads();
    bool readsStopped() const { return readsStopped_.load(); }

    // Every row of the history as the store's lists of records, newest first, read on the
    // calling thread and a few
    // helpers from a snapshot that holds every write submitted to the queue before this call
    // and none submitted after; `atSnapshot` runs on the database queue at that point of its
    // order. The queue is held only while the snapshot is taken. None when a query fails.
    std::optional<HistoryLists> loadAllInOrder(const std::function<void()>& atSnapshot);
    // The rows whose keyword is LIKE "%text%", newest first, read on the calling thread and a
    // few helpers with read-only connections of their own, off the database queue: a keystroke
    // never waits behind the writer. The parts' snapshots are taken one right after the other;
    // when work on the queue ran meanwhile, they may differ, and one part reads every row.
    // None when the queries fail. With `early`, the results go to it before the copies of most
    // rows are made (HistoryLoader::search), and the call returns none once they are.
    SearchResultsPtr search(const QString& text,
                            const std::function<void(SearchResultsPtr)>& early = {});

private:
    HistoryDatabase();
    // Called by SQLite after each commit of the writer, with the log's length in pages, on the
    // thread that ran the statement: the queue's worker, or a caller of `sync` on an idle queue.
    static int committed(void* database, sqlite3* connection, const char* name, int pages);
    // Folds the log back into the file on the writer's connection. The queue's worker only.
    void checkpointOnWriter();
    void openReloadReaders();
    void openSearchReaders();

    SerialQueue queue_{"qb-database"};
    // Set once by stopReads(); every reader's statements look at it.
    std::atomic<bool> readsStopped_{false};
    std::atomic<bool> writerCheckpointQueued_{false};
    // Work on the writer begun and ended: a reader that takes its snapshots while neither
    // moves knows that no commit came between them.
    std::atomic<quint64> writesBegun_{0};
    std::atomic<quint64> writesEnded_{0};
    std::unique_ptr<SQLite::Database> connection_;
    std::unique_ptr<HistoryStatements> statements_;
    QString path_;
    // Opened after the writer has prepared the file; none when they cannot be.
    std::once_flag reloadReadersOpened_;
    std::vector<std::unique_ptr<HistoryReader>> reloadReaders_; // one per part of a reload
    QThreadPool reloadHelpers_;                                 // read the parts beyond the first
    std::once_flag searchReadersOpened_;
    std::vector<std::unique_ptr<HistoryReader>> searchReaders_; // one per part of a search
    QThreadPool searchHelpers_;                                 // read the parts beyond the first
    // Takes the log's checkpoints off the writer; none when it cannot be opened, and the
    // writer then checkpoints as it commits.
    std::unique_ptr<WalCheckpointer> checkpointer_;
};
