#pragma once

#include "core/SerialQueue.h"

#include <QString>

#include <atomic>
#include <memory>

namespace SQLite {
class Database;
}

// Folds the writer's write-ahead log back into the history file on a thread of its own, so that
// no statement of the database queue pays for it. The writer asks after its commits.
class WalCheckpointer {
public:
    // None when the file cannot be opened for writing.
    static std::unique_ptr<WalCheckpointer> open(const QString& path);

    ~WalCheckpointer(); // finishes a checkpoint already asked for
    WalCheckpointer(const WalCheckpointer&) = delete;
    WalCheckpointer& operator=(const WalCheckpointer&) = delete;

    // Schedules one checkpoint of what the log holds; asks made before it starts count as one.
    // Returns at once; any thread.
    void request();

private:
    WalCheckpointer() = default;
    void checkpoint();

    std::unique_ptr<SQLite::Database> connection_;
    std::atomic<bool> requested_ = false;
    SerialQueue queue_{"qb-checkpoint"}; // declared last: stops before the connection closes
};
