#include "store/WalCheckpointer.h"

#include "core/Log.h"

#include <SQLiteCpp/Database.h>

#include <sqlite3.h>

std::unique_ptr<WalCheckpointer> WalCheckpointer::open(const QString& path)
{
    std::unique_ptr<WalCheckpointer> checkpointer(new WalCheckpointer);
    try {
        checkpointer->connection_ =
            std::make_unique<SQLite::Database>(path.toStdString(), SQLite::OPEN_READWRITE);
        checkpointer->connection_->exec("PRAGMA synchronous = NORMAL");
    } catch (const SQLite::Exception& error) {
        qCInfo(lcStore, "no connection for checkpoints: %s", error.what());
        return nullptr;
    }
    return checkpointer;
}

WalCheckpointer::~WalCheckpointer() = default;

void WalCheckpointer::request()
{
    if (requested_.exchange(true)) {
        return;
    }
    queue_.async([this] { checkpoint(); });
}

void WalCheckpointer::checkpoint()
{
    // Commits from here on ask again.
    requested_ = false;
    // Passive: copies what no reader still needs and never waits for the writer or readers; a
    // later ask copies the rest.
    const int result = sqlite3_wal_checkpoint_v2(connection_->getHandle(), nullptr,
                                                 SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    if (result != SQLITE_OK && result != SQLITE_BUSY) {
        qCInfo(lcStore, "checkpoint failed: %s", sqlite3_errstr(result));
    }
}
