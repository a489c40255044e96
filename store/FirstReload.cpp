/*
 * Opens and reads the history on a thread of its own and passes the results to other threads under
 * one mutex. The database is published once, waking database() waiters; the lists go to a callback
 * that whenRead left earlier, or are kept for whenRead to take.
 */
#include "store/FirstReload.h"

#include "core/Log.h"

#include <malloc.h>
#include <pthread.h>

FirstReload::FirstReload(QString databasePath, Open open, Read read)
    : databasePath_(std::move(databasePath)),
      thread_([this, open = std::move(open), read = std::move(read)] { run(open, read); })
{
}

FirstReload::~FirstReload()
{
    wait();
}

void FirstReload::wait()
{
    if (thread_.joinable()) {
        thread_.join();
    }
}

void FirstReload::run(const Open& open, const Read& read)
{
    pthread_setname_np(pthread_self(), "qb-first-read");
    std::shared_ptr<HistoryDatabase> database;
    const auto publish = [&] {
        const std::lock_guard lock(mutex_);
        // Only the first call sets it: read calls this at the snapshot and run calls it again
        // afterwards, so waiters wake even when the read failed first.
        if (!database_) {
            database_ = database;
            opened_.notify_all();
        }
    };
    HistoryLists lists;
    try {
        database = open();
        lists = read(database, publish);
    } catch (const std::exception& error) {
        qCWarning(lcStore, "the first reload failed: %s", error.what());
        lists = HistoryLists();
    }
    publish();
    std::function<void(HistoryLists)> then;
    {
        const std::lock_guard lock(mutex_);
        then = std::move(then_);
        // Choosing under the lock who delivers means the lists are handed on by run or by
        // whenRead, never by both.
        if (!then) {
            lists_ = std::move(lists);
        }
    }
    if (then) {
        then(std::move(lists));
    }
    // The read's scratch (each part's order and lists) went back to the allocator in blocks
    // too small for it to hand back to the system: once the lists are handed on, it goes.
    malloc_trim(0);
}

std::shared_ptr<HistoryDatabase> FirstReload::database()
{
    std::unique_lock lock(mutex_);
    opened_.wait(lock, [this] { return database_.has_value(); });
    return *database_;
}

void FirstReload::whenRead(std::function<void(HistoryLists)> then)
{
    std::optional<HistoryLists> lists;
    {
        const std::lock_guard lock(mutex_);
        if (!lists_) {
            then_ = std::move(then);
            return;
        }
        lists = std::move(lists_);
        lists_.reset();
    }
    then(std::move(*lists));
}
