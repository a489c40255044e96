#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <mutex>

namespace SQLite {
class Database;
}
class HistoryStatements;

// A read-only connection to the history file beside the writer's. With write-ahead logging it
// reads a snapshot of the table while the writer goes on, so long queries never hold the
// database queue. One query at a time; callers wait for their turn on their own thread.
class HistoryReader {
public:
    // None when the file cannot be opened for reading.
    static std::unique_ptr<HistoryReader> open(const QString& path);

    ~HistoryReader();
    HistoryReader(const HistoryReader&) = delete;
    HistoryReader& operator=(const HistoryReader&) = delete;

    // Runs `work` on the calling thread, inside one read transaction. `takeSnapshot` gets a
    // function that fixes the snapshot: whatever is committed when that function returns is
    // in it, and nothing committed later; without a call, the snapshot is taken at the first
    // read. The caller decides where in the writer's order to take it.
    void read(const std::function<void(const std::function<void()>& snapshot)>& takeSnapshot,
              const std::function<void(HistoryStatements&)>& work);

    // Reads the file's pages where the system maps them, instead of copying each through a
    // small cache with a system call: for a reader that scans the whole table on every use (a
    // search per keystroke). The mapped pages are the system's file cache, shared and
    // reclaimable.
    void mapPages();

private:
    HistoryReader() = default;

    std::mutex mutex_;
    std::unique_ptr<SQLite::Database> connection_;
    std::unique_ptr<HistoryStatements> statements_;
};
