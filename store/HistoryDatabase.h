#pragma once

#include "platform/SerialQueue.h"

#include <QString>

#include <functional>
#include <memory>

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

    ~HistoryDatabase();
    HistoryDatabase(const HistoryDatabase&) = delete;
    HistoryDatabase& operator=(const HistoryDatabase&) = delete;

    // Runs `work` on the database queue while the caller waits.
    void sync(const std::function<void(HistoryStatements&)>& work);
    // Queues `work` behind the statements already submitted; nobody waits for it.
    void async(std::function<void()> work) { queue_.async(std::move(work)); }
    bool isCurrent() const { return queue_.isCurrent(); }

    // Runs `work` on the calling thread with a read-only connection, reading a snapshot that
    // holds every write submitted to the queue before this call and none submitted after;
    // `atSnapshot` runs on the database queue at that point of its order. The queue is held
    // only while the snapshot is taken. Without a reader, all of it runs on the queue.
    void readInOrder(const std::function<void()>& atSnapshot,
                     const std::function<void(HistoryStatements&)>& work);
    // Runs `work` with a read-only connection of its own (searches), off the database queue.
    void read(const std::function<void(HistoryStatements&)>& work);

private:
    HistoryDatabase() = default;
    // Called by SQLite on the writer's thread after each commit, with the log's length in pages.
    static int committed(void* database, sqlite3* connection, const char* name, int pages);

    SerialQueue queue_;
    std::unique_ptr<SQLite::Database> connection_;
    std::unique_ptr<HistoryStatements> statements_;
    // Opened after the writer has prepared the file; none when they cannot be.
    std::unique_ptr<HistoryReader> reloadReader_;
    std::unique_ptr<HistoryReader> searchReader_;
    // Takes the log's checkpoints off the writer; none when it cannot be opened, and the
    // writer then checkpoints as it commits.
    std::unique_ptr<WalCheckpointer> checkpointer_;
};
