#pragma once

#include <QString>

#include <atomic>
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

    // One read transaction, holding the reader for as long as it lasts.
    class Session {
    public:
        explicit Session(HistoryReader& reader);
        ~Session();
        Session(const Session&) = delete;
        Session& operator=(const Session&) = delete;

        // Fixes the snapshot: whatever is committed when this returns is in it, and nothing
        // committed later. Without a call, the first read fixes it. False when the transaction
        // could not begin, and each statement then reads on its own.
        bool fixSnapshot();
        HistoryStatements& statements() { return *reader_.statements_; }

    private:
        HistoryReader& reader_;
        std::unique_lock<std::mutex> lock_;
        bool begun_ = false;
    };

    // Reads the file's pages where the system maps them, instead of copying each through a
    // small cache with a system call: for a reader that scans the whole table on every use (a
    // search per keystroke). The mapped pages are the system's file cache, shared and
    // reclaimable.
    void mapPages();
    // Keeps only a few pages cached, and gives them back at the end of each read: for a reader
    // that scans its part of the table once per reload, where a full cache would only be memory
    // the process keeps.
    void keepFewPages();
    // Every statement of this reader fails soon once `stop` is set, also one under way: a
    // read is never waited for after its results stopped mattering. `stop` outlives the reader.
    void stopWhen(const std::atomic<bool>& stop);

private:
    HistoryReader() = default;

    std::mutex mutex_;
    std::unique_ptr<SQLite::Database> connection_;
    std::unique_ptr<HistoryStatements> statements_;
    bool releasesPages_ = false;
    bool keepsFewPages_ = false; // still to be set on the connection
};
