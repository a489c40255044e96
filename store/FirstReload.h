#pragma once

#include "store/HistoryLists.h"

#include <QString>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class HistoryDatabase;

// The history opened and read in full on a thread of its own, begun before the store exists so
// that the read runs beside the rest of the start. The store takes over the database and
// applies the lists as its first reload.
class FirstReload {
public:
    // Opens the history; none when it cannot be.
    using Open = std::function<std::shared_ptr<HistoryDatabase>()>;
    // Reads every row into lists; `atSnapshot` runs once, on the database queue, where the
    // read's snapshot is taken.
    using Read = std::function<HistoryLists(const std::shared_ptr<HistoryDatabase>&,
                                            const std::function<void()>& atSnapshot)>;

    // Starts the thread at once.
    FirstReload(QString databasePath, Open open, Read read);
    ~FirstReload(); // wait()
    // Waits until the read has ended and its lists are handed on. The thread that made it.
    void wait();
    FirstReload(const FirstReload&) = delete;
    FirstReload& operator=(const FirstReload&) = delete;

    const QString& databasePath() const { return databasePath_; }
    // The database once its snapshot is taken: whatever is submitted to it from now on comes
    // after the snapshot. Waits for it. Any thread.
    std::shared_ptr<HistoryDatabase> database();
    // Hands the lists to `then` once, on the reading thread when they come, or at once on this
    // thread when they are there already. Any thread.
    void whenRead(std::function<void(HistoryLists)> then);

private:
    void run(const Open& open, const Read& read);

    const QString databasePath_;
    std::mutex mutex_;
    std::condition_variable opened_;
    std::optional<std::shared_ptr<HistoryDatabase>> database_;
    std::optional<HistoryLists> lists_;
    std::function<void(HistoryLists)> then_;
    std::jthread thread_; // last: it ends before the rest goes
};
