#pragma once

#include "platform/SerialQueue.h"

#include <QString>

#include <functional>
#include <memory>

namespace SQLite {
class Database;
}
class HistoryStatements;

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

private:
    HistoryDatabase() = default;

    SerialQueue queue_;
    std::unique_ptr<SQLite::Database> connection_;
    std::unique_ptr<HistoryStatements> statements_;
};
